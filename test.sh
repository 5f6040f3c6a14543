#!/usr/bin/env bash
# Builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-test/) and runs the whole suite with CTest on a private Xvfb display
# that this script starts and stops itself, then the browser page's tests in
# headless Chromium (tests/web/), then runs each fuzz harness for
# a short fixed time (./fuzz.sh, build-fuzz/) and, beside them, the viewer's
# start-ups under valgrind (./valgrind.sh, build-valgrind/), where the
# frame's page-fault check runs too (the sanitizers' allocator defeats it).
# Any failing test, any sanitizer or memcheck report and any fuzz finding
# fails the run. The last line sums up what passed and each phase's time.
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
cmake --preset test >/dev/null
cmake --build --preset test -j "$(nproc)"
phase "build"

# Sanitizer reports fail the run; leaks are checked (scripts/sanitizer-env.sh).
source scripts/sanitizer-env.sh

# The suite, on a private display (its own Xvfb, started and stopped here).
status=0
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

# The browser page (./web.sh, build-web/) in Debian's headless Chromium,
# driven over 127.0.0.1 by tests/web/ and compared with the pictures and
# maps of a Release velunda-tool (build/, which web.sh builds; the
# sanitizers' own runs of the tool are the suite's); emscripten, Chromium
# and the driver are installed if missing.
scripts/deps.sh webtest
./web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
page=passed
VELUNDA_TOOL=build/velunda-tool node --test tests/web/page.test.mjs | tee build-web/page-tests.log || { status=1; page=FAILED; }
phase "page $page: $(sed -n 's/^# pass //p' build-web/page-tests.log) passed"

# Each fuzz harness for about 30 seconds, and beside them the viewer's
# start-ups under valgrind's memcheck (a build of its own without the
# sanitizers, about a minute); any finding or memcheck error fails the run.
mkdir -p build-valgrind
./valgrind.sh >build-valgrind/valgrind.log 2>&1 &
valgrind_pid=$!
fuzz=passed
mkdir -p build-fuzz
./fuzz.sh 30 | tee build-fuzz/fuzz.log || { status=1; fuzz=FAILED; }
memcheck=passed
wait "$valgrind_pid" || { status=1; memcheck=FAILED; }
cat build-valgrind/valgrind.log
phase "fuzzers $fuzz: $(grep -c 'findings: 0$' build-fuzz/fuzz.log || true) clean, memcheck $memcheck: $(grep -c ': 0 errors from' build-valgrind/valgrind.log || true) clean"

# The frame's page-fault check, in the build without sanitizers.
faults=passed
scripts/with-xvfb.sh build-valgrind/perf_frame_tests --gtest_filter=FrameCost.SteadyFramesFaultInNoFreshPages \
  || { status=1; faults=FAILED; }
phase "frame faults $faults"

line=$(printf '%s; ' "${summary[@]}")
echo "test.sh: $( [ $status -eq 0 ] && echo PASSED || echo FAILED ) in $((SECONDS / 60))m$((SECONDS % 60))s: ${line%; }"
exit $status
