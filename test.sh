#!/usr/bin/env bash
# Builds the test build (AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-test/) and runs the whole suite with CTest on a private Xvfb display
# that this script starts and stops itself.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

scripts/deps.sh test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELUNDA_SANITIZE=ON >/dev/null
cmake --build build-test -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The suite, on a private display (its own Xvfb, started and stopped here).
status=0
scripts/with-xvfb.sh bash -c 'echo "test.sh: running on Xvfb display $DISPLAY"; cd build-test && ctest --output-on-failure -j "$(nproc)"' || status=1
exit $status
