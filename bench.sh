#!/usr/bin/env bash
# Builds the benchmarks (Release with CMake's default -O3, the same flags
# as run.sh's build of the viewer, in build-bench/), generates the
# 1,000,000-triangle torus (as mesh text and as OBJ) and runs every
# comparison: the readers, the frame, the start-up, the model import and the
# peak memory.
# The display-bound ones run on a private Xvfb display. Each program prints
# its comparisons as ratios of medians; the tables are repeated at the end.
# Extra arguments go to every benchmark program (Google Benchmark flags, e.g.
# --benchmark_repetitions=20).
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build=$root/build-bench

scripts/deps.sh bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG" \
  -DVELUNDA_BENCH=ON -DVELUNDA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target velunda velunda-tool assets bench_load bench_frame bench_startup \
  bench_import minimal_glut

# The large torus, regenerated when the generator is newer than it; and a
# folder that holds it with the default maps, for running the viewer on it.
large=$build/large
if [ ! -s "$large/testobj.msh" ] || [ ! -s "$large/torus.obj" ] || [ "$build/velunda-tool" -nt "$large/testobj.msh" ]; then
  mkdir -p "$large"
  "$build/velunda-tool" samples "$large" --torus-triangles 1000000 --obj "$large/torus.obj"
fi
large_scene=$build/large-scene
mkdir -p "$large_scene"
ln -sfn "$large/testobj.msh" "$large_scene/testobj.msh"
ln -sfn "$build/assets/maps" "$large_scene/maps"

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
echo "bench.sh: $(nproc) processors, $cpu; $(grep -m1 MemTotal /proc/meminfo | tr -s ' ')"

logs=$build/bench-logs
mkdir -p "$logs"
"$build/bench_load" --mesh="$large/testobj.msh" --obj="$large/torus.obj" \
  --bitmap="$build/assets/maps/torus.bmp" "$@" | tee "$logs/load.txt"
scripts/with-xvfb.sh "$build/bench_frame" --assets="$build/assets" \
  --large-mesh="$large/testobj.msh" "$@" | tee "$logs/frame.txt"
scripts/with-xvfb.sh "$build/bench_startup" --viewer="$build/velunda" --minimal="$build/minimal_glut" \
  --tool="$build/velunda-tool" --assets="$build/assets" --large-assets="$large_scene" "$@" | tee "$logs/startup.txt"
"$build/bench_import" --tool="$build/velunda-tool" --obj="$large/torus.obj" "$@" | tee "$logs/import.txt"

echo
echo "bench.sh: all comparisons ($(nproc) processors, $cpu)"
for log in load frame startup import; do sed -n '/^== /,$p' "$logs/$log.txt"; done
