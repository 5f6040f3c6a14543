#!/usr/bin/env bash
# Draws the spider, the Wuson and the duck of Debian's assimp-testmodels in
# the tiger's coat, straight and combed down and combed back, each at four
# turns about the vertical, with velunda-tool snapshot, and lays the
# pictures out in one contact sheet (ImageMagick montage): a row per model
# and comb, a column per turn.
# Usage: scripts/groom-contact-sheet.sh TOOL OUT.png   (e.g. build/velunda-tool docs/grooming.png)
# Installs what it needs (ImageMagick, the DejaVu fonts, the models) with scripts/deps.sh.
set -euo pipefail
"$(dirname "$0")/deps.sh" pictures
tool=$(realpath "$1")
out=$2
models=/usr/share/assimp/models
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
angle=50
pictures=()
for model in OBJ/spider.obj OFF/Wuson.off Collada/duck.dae; do
  name=$(basename "${model%.*}")
  "$tool" import "$models/$model" "$work/$name" --preset tiger --comb none --quiet
  for comb in none down back; do
    "$tool" fur "$work/$name" --preset tiger --comb "$comb" --comb-angle "$angle" --quiet
    label="straight"
    [ "$comb" = none ] || label="combed $comb, $angle°"
    for turn in 0 90 180 270; do
      picture="$work/$name-$comb-$turn.png"
      "$tool" snapshot "$work/$name" "$picture" --size 240x240 --turn "$turn,0" --zoom 25 --quiet
      pictures+=(-label "$name, $label, ${turn}°" "$picture")
    done
  done
done
montage "${pictures[@]}" -tile 4x -geometry 240x240+3+3 -font DejaVu-Sans -pointsize 13 "$out"
