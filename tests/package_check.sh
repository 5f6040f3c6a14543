#!/usr/bin/env bash
# Installs the Debian package on this machine as a user would (apt-get
# install ./velunda_*.deb), checks that velunda and velunda-tool run from the
# PATH, that the manual pages are found, and that the installed programs
# show the sample (the install test program of the test build, run against
# /usr on a private Xvfb display), then purges the package and checks that
# every path it brought is gone again.
# Usage: tests/package_check.sh DEB [TEST_BUILD]   (TEST_BUILD: build-test)
# Exits 77 (skipped) when not root or when apt-get or dpkg are missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "$1")
test_build=$(realpath "${2:-$root/build-test}")

if [ "$(id -u)" -ne 0 ]; then echo "package_check.sh: skipped (needs root to install packages)"; exit 77; fi
for tool in apt-get dpkg dpkg-deb; do
  if ! command -v "$tool" >/dev/null; then echo "package_check.sh: skipped ($tool is missing)"; exit 77; fi
done
if [ ! -x "$test_build/install_tests" ]; then
  echo "package_check.sh: $test_build/install_tests is missing; build it first (./package.sh --check does)" >&2
  exit 1
fi
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
  echo "package_check.sh: $package is installed on this machine already; remove it first (apt-get purge $package)" >&2
  exit 1
fi

failures=0
fail() { echo "package_check.sh: FAILED: $*" >&2; failures=$((failures + 1)); }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@"; }

# The paths the package brings, with whether each existed before it came.
contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$')
declare -A existed
for path in $contents; do [ -e "$path" ] && existed[$path]=1; done

apt install "$deb" >/dev/null || { echo "package_check.sh: apt-get install $deb failed" >&2; exit 1; }
trap 'apt purge "$package" >/dev/null 2>&1 || true' EXIT
listed=$(dpkg -L "$package")

for program in velunda velunda-tool; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program on the PATH"
done
[ "$(velunda-tool --version)" = "velunda-tool $version" ] || fail "velunda-tool --version does not say $version"
scratch=$(mktemp -d)
velunda-tool samples "$scratch/fur" || fail "velunda-tool samples from the PATH"
(cd "$scratch/fur" && env -u DISPLAY velunda 2>/dev/null) && fail "velunda without a display succeeded"
rm -rf "$scratch"
for page in velunda velunda-tool; do
  man -w "$page" >/dev/null 2>&1 || fail "man does not find $page"
done
source "$root/scripts/sanitizer-env.sh"
VELUNDA_INSTALLED_PREFIX=/usr "$root/scripts/with-xvfb.sh" "$test_build/install_tests" \
  --gtest_filter='InstalledPrograms.*:InstalledReadme.*' --gtest_brief=1 || fail "the installed programs' tests"

apt purge "$package" >/dev/null || fail "apt-get purge $package"
trap - EXIT
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed" && fail "$package is still installed"
for path in $(printf "%s\n" $listed $contents | sort -u); do
  if [ -e "$path" ] && [ -z "${existed[$path]:-}" ]; then fail "$path is left behind after the purge"; fi
done

if [ "$failures" -ne 0 ]; then echo "package_check.sh: $failures check(s) failed" >&2; exit 1; fi
echo "package_check.sh: $(basename "$deb") installed, ran from the PATH, showed the sample and was purged without a trace"
