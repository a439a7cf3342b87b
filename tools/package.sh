#!/usr/bin/env bash
# Builds the Debian packages zigzo and zigzo-window from this tree, as a packager would: copies the
# tree and dist/debian into a scratch folder, writes debian/changelog with the project's version
# and the date of NEWS, runs `dpkg-buildpackage -us -uc -b` (Debian's build flags, the tests of
# debian/rules) and `lintian -I --pedantic` on the result, which must report no error or warning.
# The packages, the .changes and .buildinfo files and lintian's report go into build/package/.
#   tools/package.sh     ZIGZO_JOBS=N builds with N jobs (the number of cores by default)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
out=$root/build/package
jobs=${ZIGZO_JOBS:-$(nproc)}

"$root/tools/setup.sh" package

version=$(sed -n 's/^project(zigzo VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
date=$(sed -n '1s/^Zigzo [0-9.]* (\([0-9-]*\))$/\1/p' NEWS)
if [[ -z $version || -z $date ]]; then
    echo "package: no version in CMakeLists.txt's project() or no date on the first line of NEWS" >&2
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zigzo-package.XXXXXXXX")
trap 'rm -rf "$scratch"' EXIT
source=$scratch/zigzo-$version

# The tree as the clone has it (what git tracks, and new files it does not ignore), without build/.
mkdir "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
        [[ -e $file ]] && printf '%s\0' "$file"
    done | tar -c --null -T - | tar -x -C "$source"
else
    tar -c --exclude=./build --exclude=./.git . | tar -x -C "$source"
fi
cp -r dist/debian "$source/debian"

# The changelog names the project's version; its date (from NEWS) is the one the build stamps on
# every file, so a build of the same tree gives the same packages.
maintainer=$(sed -n 's/^Maintainer: //p' dist/debian/control)
cat >"$source/debian/changelog" <<CHANGES
zigzo ($version) unstable; urgency=medium

  * Zigzo $version: what changed is in /usr/share/doc/zigzo/NEWS.

 -- $maintainer  $(LC_ALL=C date -u -R -d "$date 00:00 UTC")
CHANGES

echo "package: building zigzo $version in $scratch"
(cd "$source" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b)

changes=$(ls "$scratch"/zigzo_"$version"_*.changes)
rm -rf "$out"
mkdir -p "$out"
# Every tag lintian reports, the informational and pedantic ones too; errors and warnings fail.
status=0
lintian -I --pedantic --fail-on error,warning "$changes" | tee "$out/lintian.txt" || status=$?
cp "$scratch"/*.deb "$scratch"/*.changes "$scratch"/*.buildinfo "$out/"
if [[ $status -ne 0 ]]; then
    echo "package: lintian reports errors or warnings (above, and in $out/lintian.txt)" >&2
    exit 1
fi
echo "package: $(cd "$out" && ls ./*.deb | sed 's|^\./||' | tr '\n' ' ')in $out"
