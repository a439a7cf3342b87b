#!/usr/bin/env bash
# Builds the Debian packages zigzo and zigzo-window from this tree, as a packager would: the upstream
# tarball from tools/dist.sh (the files git tracks, as they are now), as zigzo_VERSION.orig.tar.gz,
# with debian/ beside it; then `dpkg-buildpackage -us -uc` (the source package, format 3.0 (quilt),
# and the binary packages with Debian's build flags and the tests of debian/rules) and
# `lintian -I --pedantic` on the result, which must report no error or warning.
# The packages, the source package, the .changes and .buildinfo files and lintian's report go into
# build/package/.
#   tools/package.sh            ZIGZO_JOBS=N builds with N jobs (the number of cores by default)
#   tools/package.sh --source   only the source package (.dsc, .orig.tar.gz, .debian.tar.xz), into
#                               build/package/source/ (tools/debian_chroots.sh builds from it)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=$root/build/package
jobs=${ZIGZO_JOBS:-$(nproc)}
source_only=false
case ${1:-} in
--source) source_only=true ;;
"") ;;
*)
    echo "usage: tools/package.sh [--source]" >&2
    exit 2
    ;;
esac

if $source_only; then
    # dpkg-source alone needs only dpkg-dev.
    command -v dpkg-source >/dev/null || "$root/tools/setup.sh" package
else
    "$root/tools/setup.sh" package
fi

# debian/changelog's upstream version must be the project's.
version=$(sed -n 's/^project(zigzo VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [[ -z $version || ${debian_version%-*} != "$version" ]]; then
    echo "package: debian/changelog's version $debian_version is not CMakeLists.txt's $version plus a Debian revision" >&2
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zigzo-package.XXXXXXXX")
trap 'rm -rf "$scratch"' EXIT

tarball=$("$root/tools/dist.sh" --worktree "$scratch")
mv "$tarball" "$scratch/zigzo_$version.orig.tar.gz"
tar -xzf "$scratch/zigzo_$version.orig.tar.gz" -C "$scratch"
source=$scratch/zigzo-$version
cp -r debian "$source/debian"

if $source_only; then
    (cd "$scratch" && dpkg-source -b "zigzo-$version")
    rm -rf "$out/source"
    mkdir -p "$out/source"
    cp "$scratch"/zigzo_"$version"* "$out/source/"
    echo "package: $out/source/zigzo_$debian_version.dsc"
    exit 0
fi

echo "package: building zigzo $debian_version in $scratch"
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc)

changes=$(ls "$scratch"/zigzo_"$debian_version"_*.changes)
rm -rf "$out"
mkdir -p "$out"
# Every tag lintian reports, the informational and pedantic ones too; errors and warnings fail. The
# first upload closes the ITP bug, whose number the sponsor adds to debian/changelog once it is filed
# ("Initial release. (Closes: #NNNNNN)"): until then lintian's warning that it closes none is left out.
status=0
lintian -I --pedantic --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$changes" | tee "$out/lintian.txt" || status=$?
cp "$scratch"/*.deb "$scratch"/*.changes "$scratch"/*.buildinfo "$scratch"/*.dsc "$scratch"/*.tar.* "$out/"
if [[ $status -ne 0 ]]; then
    echo "package: lintian reports errors or warnings (above, and in $out/lintian.txt)" >&2
    exit 1
fi
echo "package: $(cd "$out" && ls ./*.deb | sed 's|^\./||' | tr '\n' ' ')in $out"
