#!/usr/bin/env bash
# Runs two builds of velunda-tool on the same jobs and compares everything
# they write, byte for byte: the files, standard output, standard error and
# the exit status of each job. For changes that must not change any output
# (a re-cut, a speed-up): build the old commit and the new one, then
#
#   scripts/compare-outputs.sh OLD/velunda-tool NEW/velunda-tool [WORKDIR]
#
# The jobs: the sample assets and their OBJ, the nine fur presets, the
# grooming (a comb along the torus's map; a comb and the length by
# thickness on an imported body), imports of
# models from Debian's assimp-testmodels with several options, check (text
# and JSON) on good and broken folders, and snapshots (PNG, GIF, a turntable
# and its PNG frames). Each job runs in its own folder with relative paths,
# and an absolute path in a message is written as WORK, so the two runs
# print the same names. One line per job says "same" or
# "DIFFERS" with what differs; the exit status is 1 when any job differs.
# Set VELUNDA_COMPARE_QUICK=1 for a shorter set (no turntables, fewer models).
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_TOOL NEW_TOOL [WORKDIR]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
work=${3:-$(mktemp -d /tmp/compare-outputs.XXXXXX)}
mkdir -p "$work"
models=/usr/share/assimp/models

# One job: NAME then a shell command line run with $T as the tool, in an
# empty folder of its own; the folder's files and the job's output are kept.
jobs_names=()
jobs_lines=()
job() { jobs_names+=("$1"); jobs_lines+=("$2"); }

# The sample, its OBJ, and folders made from it that the checks and
# snapshots read.
prepare='$T samples sample --quiet'
job samples '$T samples out'
job samples-obj '$T samples out --mesh-only --obj torus.obj'
job samples-torus '$T samples out --torus-triangles 20000'
for p in $("$old" fur --list-presets | awk '{print $1}'); do
  job "fur-$p" "\$T fur out --preset $p"
done
job fur-options '$T fur out --preset tiger --seed 7 --density 30000 --length 4 --pattern spots --pattern-scale 1.5'
job fur-show '$T fur --show-preset leopard'
job fur-groom-torus "$prepare"' && $T fur sample --preset tiger --comb v --comb-angle 40'
job fur-groom-body "cp '$models/Collada/duck.dae' duck.dae && \$T import duck.dae duck --quiet && \$T fur duck --preset tiger --comb down --length-by thickness"

import_models=(Collada/duck.dae Collada/sphere.dae FBX/box.fbx OBJ/spider.obj PLY/cube.ply STL/Spider_ascii.stl
               X/test.x 3DS/fels.3ds OFF/Wuson.off PLY/Wuson.ply
               glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf)
[ -n "${VELUNDA_COMPARE_QUICK:-}" ] && import_models=(Collada/duck.dae OBJ/spider.obj)
for m in "${import_models[@]}"; do
  [ -f "$models/$m" ] || continue
  n=$(basename "$m" | tr '.' '_')
  job "import-$n" "cp '$models/$m' model.${m##*.} && \$T import model.${m##*.} out"
done
for opts in "--uv box" "--coat model" "--up z" "--keep-winding" "--no-turn" "--preset tiger --density 30000"; do
  n=$(echo "$opts" | tr -c 'a-z0-9\n' '_')
  job "import-duck$n" "cp '$models/Collada/duck.dae' duck.dae && \$T import duck.dae out $opts"
done

job check-sample "$prepare"' && $T check sample; $T check sample --json'
job check-fur '$T fur furred --preset calico --quiet && $T check furred; $T check furred --json'
job check-import "cp '$models/Collada/duck.dae' duck.dae && \$T import duck.dae duck --quiet && \$T check duck --json"
job check-broken "$prepare"' && rm sample/maps/fur03.bmp && truncate -s 100 sample/maps/torus.bmp &&
  head -c 3000 sample/testobj.msh > cut.msh && mv cut.msh sample/testobj.msh && $T check sample; $T check sample --json'
job check-odd "$prepare"' && printf "NAME x\nVERTICES 1\nVERTEX 1 2 3 0 0 1\nTEXCOORDS 1\nTEXCOORD 0 0\nFACES 2\nFACE 1 1 1 1 1 1\nFACE 0 0 0 0 0 9\n" > sample/testobj.msh &&
  printf "\xff\xfe not utf-8" >> sample/testobj.msh && $T check sample; $T check sample --json'
job check-empty 'mkdir empty && $T check empty; $T check empty --json'

job snapshot-png "$prepare"' && $T snapshot sample start.png'
job snapshot-view "$prepare"' && $T snapshot sample side.png --size 320x200 --turn 90,-30 --zoom 40 --background "#ffffff"'
job snapshot-gif "$prepare"' && $T snapshot sample one.gif --size 200x200'
job snapshot-broken "$prepare"' && rm sample/maps/fur02.bmp && $T snapshot sample broken.png'
job snapshot-model "cp '$models/Collada/duck.dae' duck.dae && \$T snapshot duck.dae duck.png --size 256x256"
if [ -z "${VELUNDA_COMPARE_QUICK:-}" ]; then
  job snapshot-turntable "$prepare"' && $T snapshot sample turn.gif --size 160x160 --turntable 12'
  job snapshot-frames "$prepare"' && $T snapshot sample frames --size 128x128 --turntable 6 --frames-png'
fi

differs=0
for i in "${!jobs_names[@]}"; do
  name=${jobs_names[$i]}
  for side in old new; do
    dir="$work/$side/$name"
    rm -rf "$dir"
    mkdir -p "$dir"
    tool=$old
    [ "$side" = new ] && tool=$new
    (cd "$dir" && T=$tool bash -c "${jobs_lines[$i]}" >../"$name".stdout 2>../"$name".stderr; echo "exit $?" >../"$name".status)
    # Absolute paths in messages name the side's own folder: write it as WORK.
    sed -i "s|$work/$side|WORK|g" "$work/$side/$name".stdout "$work/$side/$name".stderr
  done
  what=()
  diff -r -q "$work/old/$name" "$work/new/$name" >/dev/null || what+=("files")
  for part in stdout stderr status; do
    cmp -s "$work/old/$name.$part" "$work/new/$name.$part" || what+=("$part")
  done
  if [ ${#what[@]} -eq 0 ]; then
    printf '%-32s same (%s)\n' "$name" "$(cat "$work/new/$name.status")"
  else
    printf '%-32s DIFFERS: %s\n' "$name" "${what[*]}"
    differs=1
  fi
done
echo "compare-outputs: $([ $differs -eq 0 ] && echo "all ${#jobs_names[@]} jobs same" || echo "some jobs differ"); outputs in $work/old and $work/new"
exit $differs
