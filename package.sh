#!/usr/bin/env bash
# Builds the Debian package of Velunda and prints its path: a Release build
# in build-package/ (installing under /usr), then CPack's DEB generator
# there, giving build-package/velunda_<version>_<arch>.deb.
#   ./package.sh          build the package
#   ./package.sh --check  build it, check it with Debian's lintian (any
#                         error or warning fails), then install it on this
#                         machine with apt-get, check the installed programs
#                         with the test build's install tests and remove it
#                         again (tests/package_check.sh; needs root)
# The programs are built with Debian's hardening flags (dpkg-buildflags) and
# stripped as Debian strips them (packaging/strip.sh).
set -euo pipefail
cd "$(dirname "$0")"

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "package.sh: unknown option '$1' (use --check or nothing)" >&2; exit 2 ;;
esac

scripts/deps.sh package
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
scripts/configure.sh package \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_STRIP="$PWD/packaging/strip.sh"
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
# lintian, as an unprivileged user when run as root (it warns against
# root), on a copy that user can read, from the copy's own folder.
lint=$(mktemp -d)
trap 'rm -rf "$lint"' EXIT
cp "$deb" "$lint/"
chmod -R a+rX "$lint"
lintian_run=(lintian --fail-on error,warning --display-info "$lint/$(basename "$deb")")
if [ "$(id -u)" -eq 0 ]; then lintian_run=(runuser -u nobody -- "${lintian_run[@]}"); fi
# Run from the copy's folder: the clone may be a folder that user cannot
# enter (a 0700 checkout), and lintian starts by changing to the working one.
if ! (cd "$lint" && "${lintian_run[@]}") >&2; then
  echo "package.sh: lintian found errors or warnings in $(basename "$deb") (above)" >&2
  exit 1
fi
echo "package.sh: lintian: $(basename "$deb") has no errors or warnings" >&2
# The check runs the install tests of the test build (configured as
# ./test.sh configures it) against the installed package.
scripts/deps.sh test
scripts/configure.sh test
cmake --build --preset test -j "$(nproc)" --target install_tests >&2
tests/package_check.sh "$deb" build-test
