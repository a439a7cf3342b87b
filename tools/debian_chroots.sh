#!/usr/bin/env bash
# Builds the Debian packages in clean chroots of Debian's newer suites, as a buildd would: the source
# package of tools/package.sh --source unpacked in a chroot that mmdebstrap made from the archive
# apt uses here, `dpkg-buildpackage -b` there (the tests of debian/rules with that suite's compiler,
# CMake, SDL and appstream), then lintian (errors and warnings fail) and the autopkgtests of
# debian/tests, in the same chroot, on the packages just built. lintian leaves out, as tools/package.sh
# does, the warning that the first upload closes no bug (the ITP's number is the sponsor's to add).
#   tools/debian_chroots.sh [SUITE...]   trixie and sid by default
# Each suite's chroot (the buildd variant with the Build-Depends, lintian and autopkgtest) is kept as
# a tarball in $ZIGZO_CHROOT_CACHE (~/.cache/zigzo/chroots by default, outside the clone so that CI's
# fresh clones share it) and made anew when the Build-Depends change or it is a week old. Where the
# archive cannot be reached, the suite is skipped with a message and passes.
# ZIGZO_DEBIAN_MIRROR=URL takes the chroots from another archive.
# Each suite's packages, build log, lintian's report and the tests' output go to
# build/debian-chroots/SUITE/; ZIGZO_CHROOT_TWICE=1 builds each suite twice and compares the packages
# byte for byte (the second build's in SUITE/again/).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=${ZIGZO_JOBS:-$(nproc)}
cache=${ZIGZO_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zigzo/chroots}
out=$root/build/debian-chroots
max_age_days=7
if [[ $# -gt 0 ]]; then suites=("$@"); else suites=(trixie sid); fi

if [[ $(id -u) -ne 0 ]]; then
    # mmdebstrap's root mode and chroot(8) need root; an unprivileged run is not this script's.
    echo "debian chroots: skipped: chroots need root (run as root, or through sudo)"
    exit 0
fi
command -v mmdebstrap >/dev/null || "$root/tools/setup.sh" chroots

# The Debian archive apt uses here (its first source of Debian's main component), unless
# ZIGZO_DEBIAN_MIRROR names another.
mirror=${ZIGZO_DEBIAN_MIRROR:-}
[[ -n $mirror ]] || mirror=$(apt-get indextargets --format '$(REPO_URI) $(COMPONENT)' 'Created-By: Packages' 2>/dev/null |
    awk '$2 == "main" && $1 !~ /security/ { print $1; exit }')
mirror=${mirror:-http://deb.debian.org/debian/}

# What every chroot holds besides the buildd variant: the Build-Depends (a dependency list that
# apt-get satisfy reads, with their versions and build profiles), and the checkers.
build_depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, ""); print; next }
                     on && /^[ \t]/ { print; next } { on = 0 }' debian/control | tr -d '\n' |
    sed 's/[ \t]\+/ /g; s/^ //; s/,* *$//')
# xvfb: the X server of the window-plays autopkgtest, so that the tests install nothing more.
tools="lintian, autopkgtest, ca-certificates, xvfb"
key=$( (echo "$build_depends"; echo "$tools") | sha256sum | cut -c1-12)

"$root/tools/package.sh" --source >/dev/null
dsc=$(ls "$root"/build/package/source/*.dsc)
mkdir -p "$cache" "$out"
# One run at a time uses the cache (another clone's CI may share it): the others wait.
exec 9>"$cache/.lock"
flock 9

# chroot_tarball SUITE: the cached chroot of SUITE, made when missing or old; prints its path.
chroot_tarball() {
    local suite=$1 tarball
    tarball=$cache/$suite-$key.tar.zst
    if [[ -f $tarball && -z $(find "$tarball" -mtime +"$max_age_days") ]]; then
        echo "$tarball"
        return
    fi
    rm -f "$cache/$suite"-*.tar.zst
    # The tarball's name tells mmdebstrap its format.
    # Check-Valid-Until off: a mirror that is a snapshot serves unstable's Release after the week it
    # is valid for; the signatures are checked all the same.
    mmdebstrap --variant=buildd --aptopt='Acquire::Check-Valid-Until "false"' \
        --customize-hook="chroot \"\$1\" apt-get satisfy -y --no-install-recommends '$build_depends, $tools'" \
        --customize-hook='chroot "$1" apt-get clean' \
        "$suite" "$cache/$suite-$key.new.tar.zst" "$mirror" >&2 || return 1
    mv "$cache/$suite-$key.new.tar.zst" "$tarball"
    echo "$tarball"
}

# in_chroot DIR COMMAND: runs a shell command in the chroot at DIR, with /proc, /dev and its
# terminals (the tests open pseudo-terminals) and no network but what the host has.
in_chroot() {
    local dir=$1
    shift
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 TERM=dumb \
        chroot "$dir" sh -c "$*"
}

mounted=()
cleanup() {
    local dir
    for dir in "${mounted[@]}"; do
        umount -R "$dir/proc" "$dir/dev" 2>/dev/null || true
        rm -rf --one-file-system "$dir"
    done
}
trap cleanup EXIT

# build SUITE TARBALL RESULTS: unpacks the chroot, builds the packages in it, copies them to RESULTS;
# with "check" as a fourth word, lintian and the autopkgtests follow.
build() {
    local suite=$1 tarball=$2 results=$3 check=${4:-} dir start status=0
    dir=$(mktemp -d "${TMPDIR:-/tmp}/zigzo-$suite.XXXXXXXX")
    mounted+=("$dir")
    # (Each step's failure ends it: set -e does not hold in a function that an if calls.)
    tar -C "$dir" -xf "$tarball" || return 1
    mount -t proc proc "$dir/proc" || return 1
    mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev" || return 1
    mkdir -p "$dir/build/source" "$results" && cp "$(dirname "$dsc")"/* "$dir/build/source/" || return 1
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
    start=$EPOCHREALTIME
    in_chroot "$dir" "cd /build && dpkg-source -x source/$(basename "$dsc") zigzo &&
        cd zigzo && DEB_BUILD_OPTIONS=parallel=$jobs dpkg-buildpackage -us -uc -b" >"$results/build.log" 2>&1 || status=$?
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f\n", b - a }' >"$results/build-seconds"
    if [[ $status -ne 0 ]]; then
        echo "debian chroots: $suite: the build failed; the end of $results/build.log:"
        tail -n 60 "$results/build.log" | sed 's/^/    /'
        return 1
    fi
    cp "$dir"/build/*.deb "$dir"/build/*.changes "$dir"/build/*.buildinfo "$results/" || return 1
    [[ $check == check ]] || return 0
    in_chroot "$dir" "lintian --version; lintian -I --pedantic --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs /build/*.changes" \
        >"$results/lintian.txt" 2>&1 || status=$?
    sed 's/^/    lintian: /' "$results/lintian.txt"
    if [[ $status -ne 0 ]]; then
        echo "debian chroots: $suite: lintian reports errors or warnings"
        return 1
    fi
    # The autopkgtests in the same chroot (autopkgtest's null runner installs the packages and the
    # tests' Depends there).
    in_chroot "$dir" "cd /build && apt-get update -q >/dev/null; autopkgtest --output-dir=/build/autopkgtest ./*.deb /build/zigzo/ -- null" \
        >"$results/autopkgtest.log" 2>&1 || status=$?
    sed -n '/^autopkgtest .*: @@@@@@@@@@@@@@@@@@@@ summary/,$p' "$results/autopkgtest.log" | sed 's/^/    /'
    if [[ $status -ne 0 ]]; then
        echo "debian chroots: $suite: the autopkgtests failed; the end of $results/autopkgtest.log:"
        tail -n 40 "$results/autopkgtest.log" | sed 's/^/    /'
        return 1
    fi
}

passed=0
failed=0
for suite in "${suites[@]}"; do
    if ! timeout 30 /usr/lib/apt/apt-helper download-file "${mirror%/}/dists/$suite/InRelease" "$cache/$suite.InRelease" >/dev/null 2>&1; then
        echo "debian chroots: $suite: skipped: ${mirror%/}/dists/$suite/InRelease cannot be reached"
        continue
    fi
    results=$out/$suite
    rm -rf "$results"
    echo "debian chroots: $suite: the chroot"
    if ! tarball=$(chroot_tarball "$suite" 2>"$out/$suite-chroot.log"); then
        echo "debian chroots: $suite: mmdebstrap failed:"
        sed 's/^/    /' "$out/$suite-chroot.log"
        failed=$((failed + 1))
        continue
    fi
    echo "debian chroots: $suite: building $(basename "$dsc") in a chroot from $(basename "$tarball")"
    if build "$suite" "$tarball" "$results" check; then
        echo "debian chroots: $suite: built in $(cat "$results/build-seconds") s; lintian and the autopkgtests passed"
        status=ok
        if [[ ${ZIGZO_CHROOT_TWICE:-} == 1 ]]; then
            if build "$suite" "$tarball" "$results/again" &&
                cmp <(cd "$results" && sha256sum ./*.deb) <(cd "$results/again" && sha256sum ./*.deb); then
                echo "debian chroots: $suite: built again in $(cat "$results/again/build-seconds") s: the packages are the same, byte for byte"
            else
                echo "debian chroots: $suite: a second build gave other packages (or failed):"
                diff <(cd "$results" && sha256sum ./*.deb) <(cd "$results/again" && sha256sum ./*.deb 2>/dev/null) | sed 's/^/    /' || true
                status=failed
            fi
        fi
        if [[ $status == ok ]]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    else
        failed=$((failed + 1))
    fi
done
if [[ $((passed + failed)) -gt 0 ]]; then
    echo "$passed passed, $failed failed"
fi
[[ $failed -eq 0 ]]
