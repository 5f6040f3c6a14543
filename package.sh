#!/usr/bin/env bash
# Builds the Debian package of Velunda and prints its path: a Release build
# in build-package/ (installing under /usr), then CPack's DEB generator
# there, giving build-package/velunda_<version>_<arch>.deb.
#   ./package.sh          build the package
#   ./package.sh --check  build it, then install it on this machine with
#                         apt-get, check the installed programs with the
#                         test build's install tests and remove it again
#                         (tests/package_check.sh; needs root)
set -euo pipefail
cd "$(dirname "$0")"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "package.sh: unknown option '$1' (use --check or nothing)" >&2; exit 2 ;;
esac

scripts/deps.sh package
scripts/configure.sh package
cmake --build --preset package -j "$(nproc)" >&2
rm -f build-package/velunda_*.deb
if ! (cd build-package && cpack -G DEB >cpack.log 2>&1); then
  cat build-package/cpack.log >&2
  echo "package.sh: cpack failed (log above)" >&2
  exit 1
fi
debs=(build-package/velunda_*.deb)
deb=$(realpath "${debs[0]}")
echo "$deb"

[ "$check" -eq 1 ] || exit 0
# The check runs the install tests of the test build (configured as
# ./test.sh configures it) against the installed package.
scripts/deps.sh test
scripts/configure.sh test
cmake --build --preset test -j "$(nproc)" --target install_tests >&2
exec tests/package_check.sh "$deb" build-test
