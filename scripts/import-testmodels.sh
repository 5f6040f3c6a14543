#!/usr/bin/env bash
# Imports every file of Debian's assimp-testmodels (all formats, the
# textures and notes among them too) with velunda-tool import and views each
# imported folder with the viewer on a private Xvfb display, as a user would.
# Each file must either import and show in fur (at least MIN_COVER of the
# window's pixels not background at the start view) or fail with one line on
# stderr, a non-zero exit and nothing written. Prints one line per file and a
# tally; exits non-zero when any file does neither. Not part of ./test.sh: it
# takes several minutes.
# Usage: scripts/import-testmodels.sh [BUILD_DIR] (default build/; needs
# velunda and velunda-tool built there). MODELS and MIN_COVER may be set;
# SHARD=K/N takes only every Nth file from the Kth (from 0), so that N runs
# side by side share the work. Installs what it needs (scripts/deps.sh pictures).
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
models=${MODELS:-/usr/share/assimp/models}
min_cover=${MIN_COVER:-0.02}
scripts/deps.sh pictures || exit 2
[ -x "$build/velunda-tool" ] && [ -x "$build/velunda" ] || { echo "import-testmodels.sh: build velunda and velunda-tool in $build first" >&2; exit 2; }
[ -d "$models" ] || { echo "import-testmodels.sh: $models is missing (apt-get install assimp-testmodels)" >&2; exit 2; }

if [ -z "${IMPORT_TESTMODELS_DISPLAY:-}" ]; then
  IMPORT_TESTMODELS_DISPLAY=1 exec scripts/with-xvfb.sh "$0" "$build"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shown=0 failed_cleanly=0 bad=0
shard=${SHARD:-0/1}
index=-1
while IFS= read -r -d '' file; do
  index=$((index + 1))
  [ $((index % ${shard#*/})) -eq "${shard%/*}" ] || continue
  name=${file#"$models"/}
  # The output folder alone in a folder of its own, so that anything left
  # beside it shows.
  outs=$work/outs
  out=$outs/out
  rm -rf "$outs"
  mkdir "$outs"
  timeout 120 "$build/velunda-tool" import "$file" "$out" >"$work/stdout" 2>"$work/stderr"
  status=$?
  if [ $status -ne 0 ]; then
    lines=$(wc -l <"$work/stderr")
    leftovers=$(find "$outs" -mindepth 1 | wc -l)
    if [ "$status" -eq 1 ] && [ "$lines" -eq 1 ] && [ "$leftovers" -eq 0 ]; then
      failed_cleanly=$((failed_cleanly + 1))
      echo "fails:  $name: $(sed "s|^velunda-tool import: $file: ||" "$work/stderr")"
    else
      bad=$((bad + 1))
      echo "BAD:    $name: exit $status, $lines stderr lines, $leftovers files left: $(head -c 300 "$work/stderr")"
    fi
    continue
  fi
  # View it: the viewer in the folder, its window grabbed once it has drawn.
  (cd "$out" && exec "$build/velunda" 2>"$work/viewer.err") &
  viewer=$!
  cover=""
  for _ in $(seq 40); do
    sleep 0.25
    id=$(xdotool search --name '^Velunda$' 2>/dev/null | head -1)
    if [ -n "$id" ]; then
      # A heavy model takes a while to draw: the picture counts once the
      # background shows in its corner (the viewer has painted) and two
      # grabs a second apart agree.
      previous=""
      for _ in $(seq 60); do
        sleep 1
        import -window "$id" "$work/shot.png" 2>/dev/null || break
        corner=$(convert "$work/shot.png" -format "%[pixel:p{2,2}]" info: 2>/dev/null)
        now=$(md5sum <"$work/shot.png")
        [ "$now" = "$previous" ] && [ "$corner" = "srgb(51,128,255)" ] && break
        previous=$now
      done
      cover=$(convert "$work/shot.png" -fuzz 2% -fill black -opaque "rgb(51,128,255)" -fill white +opaque black \
        -colorspace gray -format "%[fx:mean]" info: 2>/dev/null)
      break
    fi
  done
  kill "$viewer" 2>/dev/null
  wait "$viewer" 2>/dev/null
  triangles=$(awk '/^  triangles/ {print $2}' "$work/stdout")
  if [ -n "$cover" ] && awk "BEGIN {exit !($cover >= $min_cover)}"; then
    shown=$((shown + 1))
    echo "shows:  $name: $triangles triangles, $(awk "BEGIN {printf \"%.0f\", $cover * 100}")% of the window"
  else
    bad=$((bad + 1))
    echo "BAD:    $name: imported ($triangles triangles) but covers ${cover:-no} part of the window"
    [ -n "${KEEP_SHOTS:-}" ] && cp "$work/shot.png" "$KEEP_SHOTS/$(echo "$name" | tr '/ ' '__').png" 2>/dev/null
  fi
done < <(find "$models" -type f -print0 | sort -z)

echo "import-testmodels.sh: $shown shown in fur, $failed_cleanly failed with one clear line, $bad did neither"
[ "$bad" -eq 0 ]
