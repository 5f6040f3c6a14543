#!/usr/bin/env bash
# Draws every fur preset on the sample torus at the viewer's start view
# with velunda-tool snapshot and lays the pictures out in one contact sheet
# (ImageMagick montage), each labelled with its preset's name.
# Usage: scripts/fur-contact-sheet.sh TOOL OUT.png   (e.g. build/velunda-tool docs/fur-presets.png)
# Installs what it needs (ImageMagick, the DejaVu fonts) with scripts/deps.sh.
set -euo pipefail
"$(dirname "$0")/deps.sh" pictures
tool=$(realpath "$1")
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" samples "$work/torus" --mesh-only --quiet
pictures=()
for preset in $("$tool" fur --list-presets | awk '{print $1}'); do
  mkdir -p "$work/$preset"
  cp "$work/torus/testobj.msh" "$work/$preset/"
  "$tool" fur "$work/$preset" --preset "$preset" --quiet
  "$tool" snapshot "$work/$preset" "$work/$preset.png"
  pictures+=(-label "$preset" "$work/$preset.png")
done
montage "${pictures[@]}" -tile 3x -geometry 256x256+4+4 -font DejaVu-Sans -pointsize 18 "$out"
