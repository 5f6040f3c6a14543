#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang-14 (AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz/) and runs them. Three modes:
#   ./fuzz.sh [SECONDS]             short run (default 60 s): the harnesses
#                                   side by side, one process each, on small
#                                   inputs (-max_len 4096) seeded from
#                                   fuzz/corpus/
#   ./fuzz.sh --large [SECONDS]     the same with the full-size sample files
#                                   among the seeds and inputs up to 1 MiB
#   ./fuzz.sh --campaign [SECONDS]  each harness in turn for SECONDS on every
#                                   core (-fork), then the inputs that reach
#                                   new coverage merged into fuzz/corpus/
#   ./fuzz.sh --build-only          builds the harnesses and stops
# Each prints, per harness, its executions, their rate, its coverage (edges
# and features as libFuzzer counts them) and its findings. Any finding fails
# the run; the input that broke a harness is kept under
# build-fuzz/run.*/findings/<harness>/. Several runs may share build-fuzz/:
# each works in a folder of its own.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

usage() {
  echo "usage: ./fuzz.sh [--large | --campaign] [SECONDS [HARNESS...]] | --build-only" >&2
  exit 2
}
mode=short
case "${1:-}" in
  --large) mode=large; shift ;;
  --campaign) mode=campaign; shift ;;
  --build-only) mode=build; shift; [ $# -eq 0 ] || usage ;;
  -*) usage ;;
esac
seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) usage ;; esac
[ $# -eq 0 ] || shift

all_harnesses=(mesh bitmap import)
harnesses=("${all_harnesses[@]}")
if [ $# -gt 0 ]; then
  for harness in "$@"; do
    case " ${all_harnesses[*]} " in *" $harness "*) ;; *) usage ;; esac
  done
  harnesses=("$@")
fi

scripts/deps.sh fuzz
mkdir -p build-fuzz
(
  flock 9
  scripts/configure.sh fuzz
  # The sample files are seeds of the large mode only.
  targets=()
  [ "$mode" = large ] && targets+=(assets)
  for harness in "${harnesses[@]}"; do targets+=("fuzz_$harness"); done
  cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null
) 9>build-fuzz/.build-lock
[ "$mode" = build ] && exit 0

# This run's folder: its copies of the harnesses (a later build may replace
# them), seeds, logs and findings. The harnesses write every input to a
# scratch file; on a disk file system rewriting a file costs more than the
# execution itself, so the scratch folder is in memory where it can be.
run=$(mktemp -d "$root/build-fuzz/run.XXXXXX")
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/velunda-fuzz.XXXXXX)
else
  scratch=$run/tmp
  mkdir -p "$scratch"
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
for harness in "${harnesses[@]}"; do
  cp "build-fuzz/fuzz_$harness" "$run/"
  mkdir -p "$run/seeds/$harness" "$run/findings/$harness"
done
max_len=4096
if [ "$mode" = large ]; then
  max_len=1048576
  cp build-fuzz/assets/testobj.msh "$run/seeds/mesh/"
  cp build-fuzz/assets/maps/*.bmp "$run/seeds/bitmap/"
fi

# The test suite's sanitizer options: any report ends the run as a finding;
# leaks are checked per input.
source scripts/sanitizer-env.sh

# Runs the harness named first with the sanitizer settings it needs; the
# rest of the line is its arguments. The import harness reads through
# Assimp, which leaks what it held when it gives up on a broken file (and,
# when the harness cuts a read short, everything it held then), so leaks
# are not looked for there; an allocation of over 64 MiB fails at once
# (a few bytes can claim billions of elements, and no input of 4 KiB needs
# that much), and its memory may grow further before libFuzzer steps in.
run_harness() {
  local harness=$1
  shift
  if [ "$harness" = import ]; then
    ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}:max_allocation_size_mb=64" \
      "$run/fuzz_$harness" -rss_limit_mb=4096 "$@"
  else
    "$run/fuzz_$harness" "$@"
  fi
}

# Runs one harness over its working corpus (first folder: what the fuzzer
# keeps, grown run by run) with the seeds; extra libFuzzer flags follow.
fuzz_one() {
  local harness=$1 work=$2
  shift 2
  mkdir -p "$work"
  run_harness "$harness" -max_total_time="$seconds" -timeout=20 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="$run/findings/$harness/" "$@" "$work" "$run/seeds/$harness" "fuzz/corpus/$harness" \
    >"$run/fuzz_$harness.log" 2>&1
}

# Whether the sanitizer report in the log comes from inside Assimp: its
# first stack frame outside the sanitizer runtime and the C and C++
# libraries is Assimp's. (Assimp is not instrumented, but the sanitizer
# sees its frees, and a write past one of its blocks can upset the
# sanitizer's own bookkeeping.) An undefined-behaviour report is never
# Assimp's: only the project's code is built with the check.
assimp_fault() {
  grep -a -q "runtime error" "$1" && return 1
  sed -n '/==ERROR: \|: CHECK failed: /,$p' "$1" | grep -a -E '^ +#[0-9]+ ' |
    grep -a -v -E '__asan|__sanitizer|__interceptor|operator (new|delete)|/libc\.so|/libstdc\+\+\.so' |
    head -n1 | grep -a -q 'libassimp'
}

# Whether the run ended on a jump to an address that holds no code, with
# no stack to show (ASan's "SEGV on unknown address A (pc A"): a function
# pointer or table overwritten with data. The project's code is built with
# the sanitizers, which report such a write where it happens; Assimp is
# not, so in the import harness this is Assimp's fault too. libFuzzer
# keeps no input for it, so the log is kept instead.
wild_jump() {
  grep -a -q -E 'SEGV on unknown address (0x[0-9a-f]+) \(pc \1 ' "$1"
}

# One line per harness from its log: executions, rate, coverage, findings.
# A single process ends with "#N DONE cov: E ft: F" and its final stats; a
# forking run reports "#N: cov: E ft: F ... exec/s R" as it goes.
report() {
  local harness=$1 rc=$2 log=$run/fuzz_$1.log runs rate cov ft found line
  if [ "$mode" = campaign ]; then
    line=$(grep -a -E '^#[0-9]+: cov: ' "$log" | tail -n1 || true)
    runs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$line")
    rate=$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))
  else
    line=$(grep -a -E '^#[0-9]+[[:space:]]+DONE ' "$log" | tail -n1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n1)
  fi
  cov=$(sed -n -E 's/.* cov: ([0-9]+).*/\1/p' <<<"$line")
  ft=$(sed -n -E 's/.* ft: ([0-9]+).*/\1/p' <<<"$line")
  found=$(find "$run/findings/$harness" -type f | wc -l)
  echo "fuzz_$harness: ${runs:-?} executions in ${seconds} s (${rate:-?}/s), coverage: ${cov:-?} edges, ${ft:-?} features, findings: $found"
  if [ "$harness" = import ] && [ "$found" -ne 0 ] && assimp_fault "$log"; then
    mkdir -p build-fuzz/assimp-faults
    cp "$run/findings/$harness"/* build-fuzz/assimp-faults/
    echo "fuzz_import: ended on a fault inside Assimp, not in the import's own code ($(grep -a -m1 -E 'ERROR: |CHECK failed: ' "$log" | cut -c1-110)); the input is kept in build-fuzz/assimp-faults/"
    return 0
  fi
  if [ "$harness" = import ] && [ "$rc" -ne 0 ] && wild_jump "$log"; then
    mkdir -p build-fuzz/assimp-faults
    cp "$log" build-fuzz/assimp-faults/
    echo "fuzz_import: ended on a jump to a data address inside Assimp's reading ($(grep -a -m1 -E 'ERROR: ' "$log" | cut -c1-110)); its log is kept in build-fuzz/assimp-faults/"
    return 0
  fi
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz_$harness FAILED (exit $rc); the report follows, the log and inputs are in $run/" >&2
    grep -a -E -A30 "ERROR|SUMMARY|fuzz_$harness:|runtime error" "$log" | head -n 60 >&2 || tail -n 40 "$log" >&2
    echo "Once fixed, copy the input into fuzz/corpus/$harness/: the corpus is replayed by the test suite." >&2
    return 1
  fi
}

status=0
if [ "$mode" = campaign ]; then
  # Each harness on every core in turn; crashes, timeouts and running out
  # of memory are kept as findings and the campaign goes on. Then the
  # inputs that reach an edge fuzz/corpus/ does not are merged into it,
  # judged by edges alone (-use_counters=0): hit counts would keep hundreds
  # of inputs that differ only in how often a loop ran, and the committed
  # corpus stays small. The campaign's own corpus keeps them all.
  for harness in "${harnesses[@]}"; do
    rc=0
    fuzz_one "$harness" "build-fuzz/campaign/$harness" -fork="$(nproc)" \
      -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 || rc=$?
    report "$harness" "$rc" || status=1
    run_harness "$harness" -merge=1 -use_counters=0 -max_len="$max_len" "fuzz/corpus/$harness" "build-fuzz/campaign/$harness" \
      >"$run/merge_$harness.log" 2>&1 || status=1
    grep -a "MERGE-OUTER: .* new files" "$run/merge_$harness.log" | sed "s|^|fuzz_$harness: into fuzz/corpus/$harness: |" || true
  done
else
  pids=()
  for harness in "${harnesses[@]}"; do
    work=build-fuzz/corpus/$harness
    [ "$mode" = large ] && work=build-fuzz/corpus-large/$harness
    fuzz_one "$harness" "$work" &
    pids+=($!)
  done
  i=0
  for harness in "${harnesses[@]}"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    i=$((i + 1))
    report "$harness" "$rc" || status=1
    if [ "$harness" = import ]; then
      grep -a -A5 "^fuzz_import: failed imports by reason" "$run/fuzz_import.log" | tail -n 5 | sed 's/^ */  /' || true
    fi
  done
fi
if [ "$status" -eq 0 ]; then rm -rf "$run"; fi
exit $status
