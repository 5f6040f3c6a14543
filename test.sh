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

# A private display: Xvfb picks a free number itself (-displayfd), so a
# display already running is never touched.
xvfb_log=$(mktemp)
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX 3>"$fdfile" 2>"$xvfb_log" &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_log" "$fdfile"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
if [ ! -s "$fdfile" ]; then echo "test.sh: Xvfb did not start:" >&2; cat "$xvfb_log" >&2; exit 1; fi
export DISPLAY=":$(head -n1 "$fdfile")"
echo "test.sh: running on Xvfb display $DISPLAY"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LIBGL_ALWAYS_SOFTWARE=1

status=0
(cd build-test && ctest --output-on-failure -j "$(nproc)") || status=1
exit $status
