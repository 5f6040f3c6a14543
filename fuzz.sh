#!/usr/bin/env bash
# Builds the two libFuzzer harnesses with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs both side by side for
# SECONDS each (default 60), seeded from fuzz/corpus/ and the generated
# sample assets. Fails when either harness finds anything; the input that
# broke it is kept under build-fuzz/run.*/findings/<harness>/.
# Several runs may share build-fuzz/: each works in a folder of its own.
# Usage: ./fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) echo "usage: ./fuzz.sh [SECONDS]" >&2; exit 2 ;; esac

scripts/deps.sh fuzz
mkdir -p build-fuzz
(
  flock 9
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELUNDA_FUZZ=ON -DVELUNDA_TESTS=OFF >/dev/null
  cmake --build build-fuzz -j "$(nproc)" --target fuzz_mesh fuzz_bitmap assets >/dev/null
) 9>build-fuzz/.build-lock

# This run's folder: its copies of the harnesses (a later build may replace
# them), seeds, logs, findings and the harnesses' scratch files.
run=$(mktemp -d "$root/build-fuzz/run.XXXXXX")
cp build-fuzz/fuzz_mesh build-fuzz/fuzz_bitmap "$run/"
mkdir -p "$run/seeds/mesh" "$run/seeds/bitmap" "$run/tmp"
cp build-fuzz/assets/testobj.msh "$run/seeds/mesh/"
cp build-fuzz/assets/maps/*.bmp "$run/seeds/bitmap/"
export TMPDIR="$run/tmp"

# Any sanitizer report ends the run as a finding; leaks are checked per
# input; a failed allocation returns null, as the plain allocator does.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
for harness in mesh bitmap; do
  work=build-fuzz/corpus/$harness       # inputs the fuzzer keeps, grows run by run
  mkdir -p "$work" "$run/findings/$harness"
  "$run/fuzz_$harness" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$run/findings/$harness/" "$work" "$run/seeds/$harness" "fuzz/corpus/$harness" \
    >"$run/fuzz_$harness.log" 2>&1 &
  pids+=($!)
done

status=0
i=0
for harness in mesh bitmap; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  i=$((i + 1))
  log=$run/fuzz_$harness.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  found=$(find "$run/findings/$harness" -type f | wc -l)
  echo "fuzz_$harness: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), findings: $found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "fuzz_$harness FAILED (exit $rc); the report follows, the log and inputs are in $run/" >&2
    grep -a -E -A30 "ERROR|SUMMARY|fuzz_$harness:|runtime error" "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    echo "Once fixed, copy the input into fuzz/corpus/$harness/: the corpus is replayed by the test suite." >&2
  fi
done
rm -rf "$run/tmp"
if [ "$status" -eq 0 ]; then rm -rf "$run"; fi
exit $status
