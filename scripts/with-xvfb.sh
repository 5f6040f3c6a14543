#!/usr/bin/env bash
# Runs a command on a private Xvfb display that this script starts and
# stops. Xvfb picks a free display number itself (-displayfd), so a display
# already running is never disturbed. Usage: scripts/with-xvfb.sh CMD [ARGS...]
set -uo pipefail
xvfb_log=$(mktemp)
fdfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX 3>"$fdfile" 2>"$xvfb_log" &
xvfb_pid=$!
cleanup() { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$xvfb_log" "$fdfile"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.1; done
if [ ! -s "$fdfile" ]; then echo "with-xvfb.sh: Xvfb did not start:" >&2; cat "$xvfb_log" >&2; exit 1; fi
export DISPLAY=":$(head -n1 "$fdfile")"
# The benchmarks count the server's CPU time as their own (bench/machine_load.h).
export VELUNDA_XVFB_PID=$xvfb_pid
export LIBGL_ALWAYS_SOFTWARE=1
"$@"
