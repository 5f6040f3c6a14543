#!/usr/bin/env bash
# Builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-test/) and runs the whole suite with CTest on a private Xvfb display
# that this script starts and stops itself, then the browser page's tests in
# headless Chromium (tests/web/), then runs each fuzz harness for
# a short fixed time (./fuzz.sh, build-fuzz/) and, beside them, the viewer's
# start-ups under valgrind (./valgrind.sh, build-valgrind/). Any failing
# test, any sanitizer or memcheck report and any fuzz finding fails the run.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUNDA_SANITIZE=ON >/dev/null
cmake --build build-test -j "$(nproc)"

# Sanitizer reports fail the run; leaks are checked (scripts/sanitizer-env.sh).
source scripts/sanitizer-env.sh

# The suite, on a private display (its own Xvfb, started and stopped here).
status=0
scripts/with-xvfb.sh bash -c 'echo "test.sh: running on Xvfb display $DISPLAY"; cd build-test && ctest --output-on-failure -j "$(nproc)"' || status=1

# A report that reached a test's output fails the run even where the test
# itself passed (a child process whose status went unchecked, say).
if grep -E -n "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" build-test/Testing/Temporary/LastTest.log; then
  echo "test.sh: sanitizer report in the test output (above)" >&2
  status=1
fi

# The browser page (./web.sh, build-web/) in Debian's headless Chromium,
# driven over 127.0.0.1 by tests/web/ and compared with the pictures and
# maps of a Release velunda-tool (build/, which web.sh builds; the
# sanitizers' own runs of the tool are the suite's); emscripten, Chromium
# and the driver are installed if missing.
scripts/deps.sh webtest
./web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
VELUNDA_TOOL=build/velunda-tool node --test tests/web/page.test.mjs || status=1

# Each fuzz harness for about 30 seconds, and beside them the viewer's
# start-ups under valgrind's memcheck (a build of its own without the
# sanitizers, about a minute); any finding or memcheck error fails the run.
mkdir -p build-valgrind
./valgrind.sh >build-valgrind/valgrind.log 2>&1 &
valgrind_pid=$!
./fuzz.sh 30 || status=1
wait "$valgrind_pid" || status=1
cat build-valgrind/valgrind.log
exit $status
