#!/usr/bin/env bash
# Starts the viewer under valgrind's memcheck, built without sanitizers (in
# build-valgrind/), once with the sample assets intact and once with each
# of its eight files cut short, each on a private Xvfb display, side by
# side: the start-up tests (robust_startup) dismiss its error boxes, close
# its window and expect a clean exit. Any invalid read or write, use of an
# undefined value or definitely lost block fails the run, except what
# tests/valgrind.supp holds: blocks the GL, X and GLUT libraries allocate
# themselves. Each run's memcheck report is kept in build-valgrind/memcheck/.
# Usage: ./valgrind.sh [--build-only]   (--build-only: build and stop)
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

scripts/deps.sh valgrind
scripts/configure.sh valgrind
# perf_frame_tests and velunda-tool too: test.sh runs the frame's page-fault
# check and the snapshot under a memory limit with them.
cmake --build --preset valgrind -j "$(nproc)" --target velunda velunda-tool assets robust_startup perf_frame_tests >/dev/null
[ "${1:-}" = --build-only ] && exit 0

# The viewer as the start-up tests run it (VELUNDA_EXE), under memcheck.
# The GL driver is preloaded so that it stays mapped until the leak check
# and its blocks are told apart from the project's by their library.
logs=$root/build-valgrind/memcheck
rm -rf "$logs"
mkdir -p "$logs"
driver=$(find /usr/lib/x86_64-linux-gnu/dri /usr/lib64/dri /usr/lib/dri -name swrast_dri.so 2>/dev/null | head -n1 || true)
wrapper=$root/build-valgrind/velunda-memcheck
cat >"$wrapper" <<EOF
#!/bin/sh
LD_PRELOAD=$driver exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \\
  --show-leak-kinds=definite --errors-for-leak-kinds=definite --track-origins=yes --num-callers=40 \\
  --suppressions=$root/tests/valgrind.supp --log-file=$logs/\$VELUNDA_CASE.log $root/build-valgrind/velunda
EOF
chmod +x "$wrapper"

# The cases as the start-up test names them: the intact folder, and each
# file the viewer reads (its names are the test's, from the viewer's facts)
# cut short.
mapfile -t cases < <(build-valgrind/robust_startup --gtest_list_tests --gtest_filter='EachFile/Startup.*' |
  sed -n 's#^  [^/ ]*/\(all_files_intact\|[a-z0-9_]*_truncated\) .*#\1#p')
[ "${#cases[@]}" -gt 1 ] || { echo "valgrind.sh: robust_startup lists no cases" >&2; exit 1; }
pids=()
for c in "${cases[@]}"; do
  VELUNDA_EXE=$wrapper VELUNDA_CASE=$c scripts/with-xvfb.sh build-valgrind/robust_startup \
    --gtest_filter="EachFile/Startup.*/$c" >"$logs/$c.test.txt" 2>&1 &
  pids+=($!)
done

status=0
i=0
for c in "${cases[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  i=$((i + 1))
  summary=$(sed -n 's/^==[0-9]*== ERROR SUMMARY: //p' "$logs/$c.log" 2>/dev/null | tail -n1)
  lost=$(sed -n 's/^==[0-9]*== *definitely lost: //p' "$logs/$c.log" 2>/dev/null | tail -n1)
  echo "valgrind $c: ${summary:-no report}; definitely lost (after suppressions): ${lost:-?}"
  if [ "$rc" -ne 0 ]; then
    status=1
    echo "valgrind $c FAILED; the test's output and memcheck's report follow" >&2
    grep -E "Failure|Expected|Which is|exit status|error boxes" "$logs/$c.test.txt" | head -n 20 >&2 || true
    grep -E -A25 "Invalid|uninitialised|definitely lost in" "$logs/$c.log" | head -n 80 >&2 || true
  fi
done
exit $status
