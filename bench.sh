#!/usr/bin/env bash
# Builds the benchmarks (Release with CMake's default -O3, the same flags
# as run.sh's build of the viewer, in build-bench/), generates the
# 1,000,000-triangle torus (as mesh text and as OBJ) and runs every
# comparison: the readers, the frame, the start-up, the model import and the
# peak memory.
# The display-bound ones run on a private Xvfb display. Each program prints
# its comparisons as ratios of medians; the tables are repeated at the end.
# Extra arguments go to every benchmark program (Google Benchmark flags, e.g.
# --benchmark_repetitions=20). Colour only when standard output is a terminal.
# Every table says the machine's load under its title. With --quiet-check
# a program that finds other programs keeping more than a quarter of the
# processors busy (before or while it runs) reports nothing, and bench.sh
# stops there with status 3, so a figure it prints is always a quiet one.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build=$root/build-bench

scripts/deps.sh bench
scripts/configure.sh bench
# Every program a comparison below runs; a new comparison adds its own here.
targets=(velunda velunda-tool assets bench_load bench_frame bench_startup six_triangles minimal_glut bench_import bench_fur)
cmake --build --preset bench -j "$(nproc)" --target "${targets[@]}"

# The large torus, regenerated when the generator is newer than it; and a
# folder that holds it with the default maps, for running the viewer on it.
large=$build/large
if [ ! -s "$large/testobj.msh" ] || [ ! -s "$large/torus.obj" ] || [ "$build/velunda-tool" -nt "$large/testobj.msh" ]; then
  mkdir -p "$large"
  "$build/velunda-tool" samples "$large" --torus-triangles 1000000 --obj "$large/torus.obj" --quiet
fi
large_scene=$build/large-scene
mkdir -p "$large_scene"
ln -sfn "$large/testobj.msh" "$large_scene/testobj.msh"
ln -sfn "$build/assets/maps" "$large_scene/maps"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "bench.sh: $(nproc) processors, $cpu; $(grep -m1 MemTotal /proc/meminfo | tr -s ' ')"

logs=$build/bench-logs
mkdir -p "$logs"
colour=--benchmark_color=false
[ -t 1 ] && colour=--benchmark_color=true
compared=()

# Runs one comparison program (its arguments after the log name), with the
# extra arguments, saving its output as bench-logs/NAME.txt.
compare() {
  local name=$1
  shift
  local status=0
  "$@" "$colour" "${extra[@]}" | tee "$logs/$name.txt" || status=$?
  if [ "$status" -eq 3 ]; then
    echo "bench.sh: stopped at the $name comparison: the machine is busy (above); no figures reported" >&2
    exit 3
  fi
  [ "$status" -eq 0 ] || exit "$status"
  compared+=("$name")
}
extra=("$@")
quiet=""
for arg in "$@"; do [ "$arg" = --quiet-check ] && quiet=yes; done
if [ -n "$quiet" ]; then
  echo "bench.sh: --quiet-check: figures only from a quiet machine (other work at most $(nproc --all) / 4 processors)"
fi

# The comparisons, one each. To add one: build its program above, then add a
# line here (scripts/with-xvfb.sh in front when it needs a display).
compare load "$build/bench_load" --mesh="$large/testobj.msh" --obj="$large/torus.obj" \
  --bitmap="$build/assets/maps/torus.bmp"
compare frame scripts/with-xvfb.sh "$build/bench_frame" --assets="$build/assets" \
  --large-mesh="$large/testobj.msh"
compare startup scripts/with-xvfb.sh "$build/bench_startup" --viewer="$build/velunda" \
  --six-triangles="$build/six_triangles" --minimal="$build/minimal_glut" \
  --tool="$build/velunda-tool" --assets="$build/assets" --large-assets="$large_scene"
compare import "$build/bench_import" --tool="$build/velunda-tool" --obj="$large/torus.obj"
compare fur "$build/bench_fur"

echo
echo "bench.sh: all comparisons ($(nproc) processors, $cpu)"
for name in "${compared[@]}"; do sed -n '/^== /,$p' "$logs/$name.txt"; done
