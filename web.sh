#!/usr/bin/env bash
# Builds the viewer for the browser into build-web/ and serves its page,
# the static folder build-web/page/, on 127.0.0.1, printing the URL. Installs what it needs first (Debian's
# emscripten; scripts/deps.sh web). The sample assets the page starts with
# come from a native velunda-tool samples, built in build/ when missing.
# Usage: ./web.sh [--build-only] [--tool PATH] [--port N]
#   --build-only  build the page and stop (the tests and the benchmark)
#   --tool PATH   the native velunda-tool to make the sample assets with
#   --port N      serve on port N (default 8080)
set -euo pipefail
cd "$(dirname "$0")"

serve=1
tool=""
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) serve=0 ;;
    --tool) tool="$2"; shift ;;
    --port) port="$2"; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1' (see ./web.sh --help)" >&2; exit 2 ;;
  esac
  shift
done

scripts/deps.sh web

if [ -z "$tool" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVELUNDA_TESTS=OFF >/dev/null
  cmake --build build -j "$(nproc)" --target velunda-tool
  tool=build/velunda-tool
fi
"$tool" samples build-web/assets

# Debian's emscripten finds its node modules only through NODE_PATH, and
# keeps its cache (the system libraries) frozen where it was built.
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release -DVELUNDA_WEB_ASSETS="$PWD/build-web/assets" >/dev/null
cmake --build build-web -j "$(nproc)"

[ "$serve" -eq 1 ] || exit 0
echo "Velunda in the browser: http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
