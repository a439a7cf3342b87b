#!/usr/bin/env bash
# Checks that this machine has the Debian packages that building, playing and testing need, and
# installs the missing ones (as root, or through sudo); otherwise it prints the one command to run.
#   tools/setup.sh            what playing in a terminal needs
#   tools/setup.sh window     ... and the window game, zigzo-window
#   tools/setup.sh test       ... and every test (the window game and the web page included); --test works too
#   tools/setup.sh web        ... and the web build
#   tools/setup.sh package    ... and the Debian packages' build (tools/package.sh): the window game,
#                             the tests the package build runs, and the packaging tools
#   tools/setup.sh chroots    ... and what tools/debian_chroots.sh makes its chroots with
#   tools/setup.sh bench      ... and what bench/compare.sh measures Zigzo against (not for tests)
# Several purposes may be given at once. It prints nothing when nothing is missing.
# Another package manager at work (unattended-upgrades, a second apt-get) is waited for, up to
# ZIGZO_APT_LOCK_TIMEOUT seconds (600 by default), instead of failing at once.
set -euo pipefail

# The packages of each purpose.
# play: the compiler and CMake; libncurses-dev brings libtinfo, which tells the terminal backend how
# many colours $TERM has.
play=(cmake g++ make pkg-config libncurses-dev)
# window: SDL2, zlib for the gzipped PC font, and the font itself (console-data's default8x16).
window=(libsdl2-dev zlib1g-dev console-data)
# test: GoogleTest and Google Benchmark; tmux and Python for the end-to-end tests; clang and its
# runtime (libFuzzer, added below for the installed clang) for the fuzz targets; valgrind; gdb to hold
# a save in the reliability tests; groff, man-db and desktop-file-utils to check the manual page and
# the desktop entry; an X server without a screen, tools to drive and read it, and a window manager
# (openbox) to constrain it, for the window; weston, a Wayland compositor, for the window on Wayland
# (its X11 backend runs on Xvfb and has the seat that takes xdotool's keys); clang-format for the
# format check.
# openssh-server and openssh-client: the public server's tests run the distribution's own sshd on
# loopback (tests/e2e/ssh_test.py), never as a service of the machine.
test=(libgtest-dev libgmock-dev libbenchmark-dev tmux clang clang-format python3 valgrind gdb groff
      man-db desktop-file-utils xvfb xdotool x11-apps x11-utils xauth openbox weston openssh-server
      openssh-client)
# web: Emscripten, the JavaScript parser its optimizer needs, a browser for the page's tests, the
# PC font the build packs into the page, brotli for the page's compressed files, uglifyjs to minify
# its scripts, and zlib for the native snapshot tool that draws the page's icons.
web=(emscripten node-acorn chromium console-data brotli uglifyjs zlib1g-dev)
# package: debhelper and dpkg-dev's tools build the packages, lintian checks them, appstream's
# appstreamcli checks the metadata, devscripts has the packager's other tools (debuild, debc, ...);
# the rest are the Build-Depends of debian/control that the lists above do not hold.
package=(build-essential debhelper dpkg-dev devscripts lintian appstream libgtest-dev tmux python3 groff
         man-db desktop-file-utils pkgconf)
# chroots: mmdebstrap makes the clean chroots of Debian's newer suites (the packages' build,
# lintian and the autopkgtests there are the chroot's own).
chroots=(mmdebstrap)
# bench: the games bench/compare.sh sets Zigzo beside, a terminal emulator for reading their screens,
# strace to count the system calls of a tick, DOSBox (at its own prompt) beside the window, and the
# web page's packages for its half.
bench=(nsnake bsdgames python3-pyte strace dosbox)

# libFuzzer comes with the compiler runtime of clang's own version (libclang-rt-14-dev with clang 14):
# the installed clang's, or else the one the clang package would bring.
clang_runtime() {
    local version
    version=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)
    if [[ -z $version ]] && command -v apt-cache >/dev/null; then
        version=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9]*\)$/\1/p' | head -n 1)
    fi
    if [[ -n $version ]]; then echo "libclang-rt-$version-dev"; fi
}

wanted=("${play[@]}")
for purpose in "$@"; do
    case ${purpose#--} in
    play) ;;
    window) wanted+=("${window[@]}") ;;
    test)
        wanted+=("${window[@]}" "${test[@]}" "${web[@]}" "${package[@]}" "${chroots[@]}")
        runtime=$(clang_runtime)
        if [[ -n $runtime ]]; then wanted+=("$runtime"); fi
        ;;
    web) wanted+=("${web[@]}") ;;
    package) wanted+=("${window[@]}" "${package[@]}") ;;
    chroots) wanted+=("${chroots[@]}") ;;
    bench) wanted+=("${bench[@]}" "${web[@]}") ;;
    *)
        echo "setup: unknown purpose '$purpose' (play, window, test, web, package, chroots or bench)" >&2
        exit 2
        ;;
    esac
done

if ! command -v dpkg-query >/dev/null; then
    echo "setup: this is not a Debian-based system; make sure the equivalents of these are installed:" >&2
    echo "  ${wanted[*]}" >&2
    exit 0
fi

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    if [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) != "install ok installed" ]]; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# apt-get waits for dpkg's lock itself when told how long (DPkg::Lock::Timeout); `apt-get update`'s
# own lock, on the package lists, it does not wait for, so the update is tried again while it says
# another process holds a lock. LC_ALL=C: the message is matched in English.
lock_timeout=${ZIGZO_APT_LOCK_TIMEOUT:-600}
[[ $lock_timeout =~ ^[0-9]+$ ]] || { echo "setup: ZIGZO_APT_LOCK_TIMEOUT is not a number of seconds" >&2; exit 2; }
apt=(env LC_ALL=C apt-get -o "DPkg::Lock::Timeout=$lock_timeout")
command=(apt-get install -y --no-install-recommends "${missing[@]}")
echo "setup: missing Debian packages: ${missing[*]}" >&2
# sudo is used when it can ask for a password here, or needs none.
can_sudo() { command -v sudo >/dev/null && { [[ -t 0 ]] || sudo -n true 2>/dev/null; }; }
if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif can_sudo; then
    sudo=(sudo)
else
    echo "setup: install them as root with:" >&2
    echo "  ${command[*]}" >&2
    exit 1
fi

update() {
    local waited=0 output status
    while true; do
        status=0
        output=$("${sudo[@]}" "${apt[@]}" update -q 2>&1) || status=$?
        printf '%s\n' "$output"
        [[ $status -eq 0 ]] && return 0
        [[ $output == *"Could not get lock"* && $waited -lt $lock_timeout ]] || return 1
        echo "setup: another package manager holds its lock; waiting (${waited} of ${lock_timeout} s)" >&2
        sleep 5
        waited=$((waited + 5))
    done
}

echo "setup: installing them: ${sudo[*]}${sudo:+ }${command[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# openssh-server would start the machine's own sshd as it installs, unless a policy says no (as
# Docker's images do): the tests only run sshd of their own, so it installs under a policy that starts
# no service, taken away again after.
if [[ " ${missing[*]} " == *" openssh-server "* && ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\n# zigzo setup: no service started while it installs\nexit 101\n' |
        "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo[@]}" chmod 755 /usr/sbin/policy-rc.d
    trap '"${sudo[@]}" rm -f /usr/sbin/policy-rc.d' EXIT
fi
if ! update || ! "${sudo[@]}" "${apt[@]}" "${command[@]:1}"; then
    echo "setup: apt-get failed; once it can run, install them with:" >&2
    echo "  ${sudo[*]}${sudo:+ }${command[*]}" >&2
    exit 1
fi
echo "setup: installed ${missing[*]}" >&2
