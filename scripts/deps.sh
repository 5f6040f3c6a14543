#!/usr/bin/env bash
# Installs the Debian packages that a task needs and that are missing.
# Usage: scripts/deps.sh run|test|bench|fuzz|package|valgrind|pictures|web|webtest
# As root it runs apt-get itself; otherwise it prints the one line to run
# and exits non-zero.
set -euo pipefail

run_pkgs=(build-essential cmake ninja-build python3 pkg-config freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libcli11-dev libfast-float-dev
  nlohmann-json3-dev help2man libassimp-dev libmeshoptimizer-dev libstb-dev
  libegl-dev libegl1-mesa-dev libpng-dev libgif-dev)
# bindfs mounts a folder through FUSE, a file system without atomic
# exchange, for the output races there.
test_pkgs=("${run_pkgs[@]}" libgtest-dev xvfb xauth libxtst-dev libcap-dev clang-14 libclang-rt-14-dev man-db
  assimp-testmodels bindfs)
# The package build needs dpkg-shlibdeps and file (CPack's library
# dependencies) and dpkg-buildflags; its check (./package.sh --check) needs
# Debian's lintian, and the test packages too.
package_pkgs=("${run_pkgs[@]}" dpkg-dev file lintian)
bench_pkgs=("${test_pkgs[@]}" libbenchmark-dev libtinyobjloader-dev libstb-dev time)
valgrind_pkgs=("${test_pkgs[@]}" valgrind)
# The picture scripts (scripts/import-testmodels.sh, scripts/fur-contact-sheet.sh)
# find and grab windows and lay pictures out with labels.
pictures_pkgs=("${test_pkgs[@]}" xdotool imagemagick fonts-dejavu-core)

# The browser build (./web.sh) and its tests: Debian's emscripten, and
# Chromium and Firefox with node and npm for the browsers the tests drive
# (Firefox in a window on the tests' private Xvfb: headless it has no WebGL).
web_pkgs=(build-essential cmake ninja-build pkg-config libcli11-dev libfast-float-dev nlohmann-json3-dev emscripten python3)
webtest_pkgs=("${web_pkgs[@]}" chromium firefox-esr xvfb xauth nodejs npm)

case "${1:-run}" in
  run) pkgs=("${run_pkgs[@]}") ;;
  test|fuzz) pkgs=("${test_pkgs[@]}") ;;
  bench) pkgs=("${bench_pkgs[@]}") ;;
  package) pkgs=("${package_pkgs[@]}") ;;
  valgrind) pkgs=("${valgrind_pkgs[@]}") ;;
  pictures) pkgs=("${pictures_pkgs[@]}") ;;
  web) pkgs=("${web_pkgs[@]}") ;;
  webtest) pkgs=("${webtest_pkgs[@]}") ;;
  *) echo "deps.sh: unknown task '$1'" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  # node and npm may come from elsewhere than Debian (npm inside another
  # nodejs package, say); the commands are what the tests need.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages; install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
