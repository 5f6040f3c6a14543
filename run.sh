#!/usr/bin/env bash
# Builds Velunda (Release, in build/), generates the sample assets into
# build/assets/, prints how to put build/ on the PATH and starts the viewer
# there.
set -euo pipefail
cd "$(dirname "$0")"

# Checked first, so a missing display is said at once rather than after the
# install and the build.
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set); start an X session or Xvfb and try again." >&2
  exit 1
fi

scripts/deps.sh run
scripts/configure.sh release
cmake --build --preset release -j "$(nproc)"

# The programs stay in build/; the README's commands call them by name.
echo "run.sh: velunda and velunda-tool are in $PWD/build; to call them by name in this shell:"
echo "  export PATH=\"$PWD/build:\$PATH\""
cd build/assets
exec ../velunda
