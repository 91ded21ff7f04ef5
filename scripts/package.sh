#!/usr/bin/env bash
# The Debian packages in one command: installs what is missing (Debian 12, as
# root), copies the source as a clean clone would hold it into build-package/,
# builds the source package and the binary package there with
# dpkg-buildpackage (debian/, debhelper with CMake), and checks the .dsc, the
# .changes and the .deb with lintian --pedantic (fails on any error or warning).
#
#   scripts/package.sh                              the packages in build-package/
#   ZUN_PACKAGE_BUILD_DIR=DIR scripts/package.sh    ... in DIR
#
# build-package/ then holds zelmora_<version>.dsc and .tar.xz (the source
# package), zelmora_<version>_<arch>.deb (and its -dbgsym), the .changes and
# .buildinfo. The last line printed is the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
# The package build (dpkg-dev, debhelper), its checkers, and git to list the
# source files.
ZUN_PACKAGES+=(dpkg-dev debhelper git lintian appstream desktop-file-utils man-db)
zun_install_packages
# What debian/control asks for: scripts/packages.sh should have installed it all.
dpkg-checkbuilddeps || { echo "package.sh: Build-Depends of debian/control are missing (above)" >&2; exit 1; }

build=${ZUN_PACKAGE_BUILD_DIR:-$top/build-package}
version=$(dpkg-parsechangelog -S Version)

desktop-file-validate packaging/org.zelmora.zelmora.desktop
appstreamcli validate --no-net packaging/org.zelmora.zelmora.metainfo.xml

# The source tree: the files git tracks, as they are in the working tree (a
# clean clone when nothing is changed), without build folders or anything
# else the tree happens to hold. Outside a git work tree (an unpacked source
# package), the tree without its build and sandbox folders.
rm -rf "$build"
src="$build/zelmora-$version"
mkdir -p "$src"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  [ -z "$(git -C "$top" status --porcelain)" ] || echo "package.sh: note: the work tree has changes; the packages hold them"
  git -C "$top" ls-files -z | while IFS= read -r -d '' f; do
    [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"
  done | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude='./sandbox*' -cf - . | tar -xf - -C "$src"
fi

# Source and binary packages in one run. Compiler warnings are errors here
# (debian/rules leaves them warnings for a distribution's rebuild).
(cd "$src" && ZUN_WERROR=ON dpkg-buildpackage -us -uc --build=full -j"$(nproc)") > "$build/build.log" 2>&1 || {
  tail -n 60 "$build/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed (the whole log: $build/build.log)" >&2
  exit 1
}

arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb="$build/zelmora_${version}_${arch}.deb"
dsc="$build/zelmora_${version}.dsc"
changes="$build/zelmora_${version}_${arch}.changes"
for f in "$deb" "$dsc" "$changes"; do
  [ -f "$f" ] || { echo "package.sh: dpkg-buildpackage made no $f" >&2; exit 1; }
done

echo
dpkg-deb --field "$deb"
echo
# Every tag lintian knows, down to pedantic: any warning or error fails.
# lintian's own remark about running as root is left out: it only reads.
status=0
tags=$(lintian --pedantic --display-info --fail-on error,warning --tag-display-limit 0 \
         "$dsc" "$changes" "$deb" 2>&1) || status=$?
tags=$(grep -v 'running with root privileges' <<<"$tags" || true)
echo "lintian: ${tags:-no tags}"
[ "$status" -eq 0 ] || { echo "package.sh: lintian found errors or warnings" >&2; exit 1; }
echo "$deb"
