#!/usr/bin/env bash
# Builds what the run needs and checks the house (scripts/house.py: no
# folder loop, no include circle and no circle of calls between files),
# each configuration once: the test build (AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-test/), the build without sanitizers (build-valgrind/: the
# viewer's start-ups under valgrind, the frame's page-fault check, which
# the sanitizers' allocator defeats, and the velunda-tool the browser
# page's pictures are compared with), the fuzz harnesses (build-fuzz/) and
# the browser page (build-web/). Then it runs the whole suite with CTest on
# a private Xvfb display that it starts and stops itself, the page's tests
# in headless Chromium and in Firefox on Xvfb (tests/web/), each fuzz
# harness for a short fixed time (./fuzz.sh) and, beside them, the start-ups under valgrind
# (./valgrind.sh). Any failing test, any sanitizer or memcheck report and
# any fuzz finding fails the run. The last line sums up what passed, each
# phase's time and the CPU time the builds took.
set -euo pipefail
cd "$(dirname "$0")"

# Each phase's result and time, for the summary line at the end.
summary=()
phase_start=$SECONDS
phase() {  # phase TEXT: records what a phase did and the time since the last one
  local took=$((SECONDS - phase_start))
  summary+=("$1 ($((took / 60))m$((took % 60))s)")
  phase_start=$SECONDS
}

scripts/deps.sh test
scripts/deps.sh webtest

# Sets cpu to the CPU time (user and system) of the processes this script
# has waited for so far, in whole seconds; times runs in this shell itself,
# as a subshell would count only its own children.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
children_cpu() {
  times >"$times_file"
  cpu=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); t += p[1] * 60 + p[2] } printf "%d", t }' "$times_file")
}
status=0

# Each configuration built once, with all the targets this run uses.
children_cpu
build_cpu=$cpu
scripts/configure.sh test
cmake --build --preset test -j "$(nproc)"
./valgrind.sh --build-only
./fuzz.sh --build-only
./web.sh --build-only --tool build-valgrind/velunda-tool
children_cpu
build_cpu=$((cpu - build_cpu))

# The house as its includes and the test build's objects draw it: a folder
# loop, an include circle or a circle of calls between files fails the run.
house=passed
scripts/house.py --quiet --calls build-test || { status=1; house=FAILED; }
phase "house $house, build (CPU $((build_cpu / 60))m$((build_cpu % 60))s)"

# Sanitizer reports fail the run; leaks are checked (scripts/sanitizer-env.sh).
source scripts/sanitizer-env.sh

# The suite, on a private display (its own Xvfb, started and stopped here).
suite=passed
scripts/with-xvfb.sh bash -c 'echo "test.sh: running on Xvfb display $DISPLAY"; cd build-test && ctest --output-on-failure -j "$(nproc)"' \
  | tee build-test/ctest.log || { status=1; suite=FAILED; }

# A report that reached a test's output fails the run even where the test
# itself passed (a child process whose status went unchecked, say).
if grep -E -n "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" build-test/Testing/Temporary/LastTest.log; then
  echo "test.sh: sanitizer report in the test output (above)" >&2
  status=1
  suite=FAILED
fi
phase "tests $suite: $(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\2 run, \1 failed/p' build-test/ctest.log)"

# The browser page (build-web/) in Debian's headless Chromium, driven over
# 127.0.0.1 by tests/web/ and compared with the pictures and maps of the
# velunda-tool built without sanitizers (the sanitizers' own runs of the
# tool are the suite's); then the same tests in Debian's Firefox ESR, in a
# window on a private Xvfb display (headless Firefox has no WebGL).
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
page=passed
VELUNDA_TOOL=build-valgrind/velunda-tool node --test tests/web/page.test.mjs | tee build-web/page-tests.log || { status=1; page=FAILED; }
VELUNDA_BROWSER=firefox VELUNDA_TOOL=build-valgrind/velunda-tool scripts/with-xvfb.sh node --test tests/web/page.test.mjs \
  | tee build-web/page-tests-firefox.log || { status=1; page=FAILED; }
phase "page $page: $(sed -n 's/^# pass //p' build-web/page-tests.log) passed in Chromium, $(sed -n 's/^# pass //p' build-web/page-tests-firefox.log) in Firefox"

# Each fuzz harness for about 30 seconds, and beside them the viewer's
# start-ups under valgrind's memcheck (about a minute); any finding or
# memcheck error fails the run.
./valgrind.sh >build-valgrind/valgrind.log 2>&1 &
valgrind_pid=$!
fuzz=passed
./fuzz.sh 30 | tee build-fuzz/fuzz.log || { status=1; fuzz=FAILED; }
memcheck=passed
wait "$valgrind_pid" || { status=1; memcheck=FAILED; }
cat build-valgrind/valgrind.log
phase "fuzzers $fuzz: $(grep -c 'findings: 0$' build-fuzz/fuzz.log || true) clean, memcheck $memcheck: $(grep -c ': 0 errors from' build-valgrind/valgrind.log || true) clean"

# The frame's page-fault check, in the build without sanitizers; and the
# snapshot and the import under an address-space limit, which the
# sanitizers' shadow memory cannot live under, with the tool of that build.
faults=passed
scripts/with-xvfb.sh build-valgrind/perf_frame_tests --gtest_filter=FrameCost.SteadyFramesFaultInNoFreshPages \
  || { status=1; faults=FAILED; }
limited=passed
VELUNDA_TOOL_EXE="$PWD/build-valgrind/velunda-tool" build-test/tools_snapshot_run_tests \
  --gtest_filter=Snapshot.UnderAMemoryLimitTheGlDriverFailingIsOneLine:Snapshot.AHugeMeshWrongAtLineOneIsReadNoFurtherThanThatLine \
  || { status=1; limited=FAILED; }
VELUNDA_TOOL_EXE="$PWD/build-valgrind/velunda-tool" build-test/tools_import_command_tests \
  --gtest_filter=ImportCommand.UnderTheUsersOwnMemoryLimitThatLimitIsNamed || { status=1; limited=FAILED; }
phase "frame faults $faults, snapshot and import under a memory limit $limited"

line=$(printf '%s; ' "${summary[@]}")
echo "test.sh: $( [ $status -eq 0 ] && echo PASSED || echo FAILED ) in $((SECONDS / 60))m$((SECONDS % 60))s: ${line%; }"
exit $status
