#!/usr/bin/env bash
# Builds the two libFuzzer harnesses with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs both side by side for
# SECONDS each (default 60), seeded from fuzz/corpus/ and the generated
# sample assets. Fails when either harness finds anything: the input that
# broke it is left in build-fuzz/findings/<harness>/.
# Usage: ./fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) echo "usage: ./fuzz.sh [SECONDS]" >&2; exit 2 ;; esac

scripts/deps.sh fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELUNDA_FUZZ=ON -DVELUNDA_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_mesh fuzz_bitmap assets >/dev/null

# Any sanitizer report ends the run as a finding; leaks are checked per input.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Seeds beyond the committed corpus: the sample assets the viewer starts with.
seeds=build-fuzz/seeds
rm -rf "$seeds"
mkdir -p "$seeds/mesh" "$seeds/bitmap"
cp build-fuzz/assets/testobj.msh "$seeds/mesh/"
cp build-fuzz/assets/maps/*.bmp "$seeds/bitmap/"

# The harnesses' scratch files; a crashed harness cannot remove its own.
export TMPDIR="$root/build-fuzz/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

pids=()
for harness in mesh bitmap; do
  work=build-fuzz/corpus/$harness       # inputs the fuzzer keeps, grows run by run
  findings=build-fuzz/findings/$harness
  mkdir -p "$work" "$findings"
  rm -f "$findings"/*
  ./build-fuzz/fuzz_$harness -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$root/$findings/" "$work" "$seeds/$harness" "fuzz/corpus/$harness" \
    >"build-fuzz/fuzz_$harness.log" 2>&1 &
  pids+=($!)
done

status=0
i=0
for harness in mesh bitmap; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  i=$((i + 1))
  log=build-fuzz/fuzz_$harness.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  found=$(find "build-fuzz/findings/$harness" -type f | wc -l)
  echo "fuzz_$harness: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), findings: $found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "fuzz_$harness FAILED (exit $rc); the report follows, the inputs are in $root/build-fuzz/findings/$harness/" >&2
    grep -E -A30 "ERROR|SUMMARY|fuzz_$harness:|runtime error" "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    echo "Once fixed, copy the input into fuzz/corpus/$harness/: the corpus is replayed by the test suite." >&2
  fi
done
rm -rf "$TMPDIR"
exit $status
