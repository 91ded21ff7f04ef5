#!/usr/bin/env bash
# The Debian package in one command: installs what is missing (Debian 12, as
# root), builds the program for /usr in build-package/, makes the .deb with
# CPack, and checks it with lintian (fails on any error).
#
#   scripts/package.sh                          the package in build-package/
#   ZUN_PACKAGE_BUILD_DIR=DIR scripts/package.sh    ... in DIR
#
# The last line printed is the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
# dpkg-shlibdeps (dpkg-dev), file and readelf (binutils) for CPack's Depends;
# the checkers of the package and of its desktop entry and AppStream data.
ZUN_PACKAGES+=(dpkg-dev file binutils lintian appstream desktop-file-utils man-db)
zun_install_packages

build=${ZUN_PACKAGE_BUILD_DIR:-$top/build-package}

desktop-file-validate packaging/org.zelmora.zelmora.desktop
appstreamcli validate --no-net packaging/org.zelmora.zelmora.metainfo.xml

# Built with the flags a Debian package build uses (dpkg-buildflags, all
# hardening on). Only what the package holds is built: CPack's install step
# does not build everything first (CMAKE_SKIP_INSTALL_ALL_DEPENDENCY).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DZUN_WERROR=ON -DZUN_ASAN=OFF -DZUN_BUILD_BENCH=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target zelmora zun_packaging_files

rm -f "$build"/zelmora_*.deb
(cd "$build" && cpack -G DEB)
debs=("$build"/zelmora_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: CPack made no single .deb in $build" >&2; exit 1; }
deb=${debs[0]}

echo
dpkg-deb --field "$deb"
echo
# Errors fail the package; warnings are explained in the README (none today).
# lintian's own warning about running as root is left out: the package is only read.
status=0
tags=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
tags=$(grep -v 'running with root privileges' <<<"$tags" || true)
echo "lintian: ${tags:-no tags}"
[ "$status" -eq 0 ] || { echo "package.sh: lintian found errors in $deb" >&2; exit 1; }
echo "$deb"
