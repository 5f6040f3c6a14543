#!/usr/bin/env bash
# Builds the viewer for the browser into build-web/ and serves its page,
# the static folder build-web/page/, on 127.0.0.1, printing the URL (and
# the sizes of the page's files, as the build prints them). A port that
# is taken is said in one line and the next free one is used.
# Installs what it needs first (Debian's emscripten: scripts/deps.sh web).
# The sample assets the page starts with come from a native velunda-tool
# samples, built in build/ unless --tool names one.
# Usage: ./web.sh [--build-only | --bench] [--tool PATH] [--port N]
#   --build-only  build the page and stop (the tests use this)
#   --bench       build it, then measure it in headless Chromium beside the
#                 native viewer (Release build in build-bench/)
#   --tool PATH   the native velunda-tool to make the sample assets with
#   --port N      serve on port N, or the next free one (default 8080)
set -euo pipefail
cd "$(dirname "$0")"

serve=1
bench=0
tool=""
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) serve=0 ;;
    --bench) serve=0; bench=1 ;;
    --tool) tool="$2"; shift ;;
    --port) port="$2"; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1' (see ./web.sh --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$port" in
  ''|*[!0-9]*) echo "web.sh: --port takes a port number from 1 to 65535, not '$port'" >&2; exit 2 ;;
esac
if [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "web.sh: --port takes a port number from 1 to 65535, not '$port'" >&2
  exit 2
fi

scripts/deps.sh web
if [ "$bench" -eq 1 ]; then
  scripts/deps.sh bench
  scripts/deps.sh webtest
  scripts/configure.sh bench
  cmake --build --preset bench -j "$(nproc)" --target velunda velunda-tool assets bench_frame bench_startup \
    six_triangles minimal_glut
  [ -n "$tool" ] || tool=build-bench/velunda-tool
fi

if [ -z "$tool" ]; then
  scripts/configure.sh release
  cmake --build --preset release -j "$(nproc)" --target velunda-tool
  tool=build/velunda-tool
fi
"$tool" samples build-web/assets --quiet

# Debian's emscripten finds its node modules only through NODE_PATH, and
# keeps its cache (the system libraries) frozen where it was built.
export NODE_PATH=/usr/share/nodejs
emcmake scripts/configure.sh web -DVELUNDA_WEB_ASSETS="$PWD/build-web/assets"
cmake --build --preset web -j "$(nproc)"

if [ "$bench" -eq 1 ]; then
  # The native viewer's start-up to its first frame and its steady frame on
  # Mesa, in this run, as bench.sh measures them.
  logs=$PWD/build-bench/bench-logs
  mkdir -p "$logs"
  scripts/with-xvfb.sh build-bench/bench_startup --viewer=build-bench/velunda --six-triangles=build-bench/six_triangles \
    --minimal=build-bench/minimal_glut --assets=build-bench/assets --benchmark_filter='^BM_StartUpViewer/' \
    --benchmark_out="$logs/web-native-startup.json" --benchmark_out_format=json >/dev/null
  scripts/with-xvfb.sh build-bench/bench_frame --assets=build-bench/assets --benchmark_filter='^BM_DefaultFrame/' \
    --benchmark_out="$logs/web-native-frame.json" --benchmark_out_format=json >/dev/null
  native() { python3 -c 'import json,sys; b=json.load(open(sys.argv[1]))["benchmarks"][0]; print(b["real_time"])' "$1"; }
  startup=$(native "$logs/web-native-startup.json")
  frame=$(native "$logs/web-native-frame.json")
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  node tests/web/bench.mjs "$startup" "$frame"
  exit 0
fi
[ "$serve" -eq 1 ] || exit 0
exec python3 web/serve_page.py build-web/page "$port"
