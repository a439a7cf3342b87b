#!/usr/bin/env bash
# Zigzo in the terminal beside the games a player would pick instead (nsnake, and worm from
# bsdgames) and beside a floor program that only wakes once a tick, in one run of interleaved rounds
# with the same screen-reading steering bot for all (bench/compare.py); then the web page in play
# beside its floor page (bench/web_bench.py --play); then zigzo-window beside DOSBox at its own prompt
# and a floor window (bench/window_compare.py, under Xvfb). Figures are ratios to the peer and to the
# floor of the same run. About 9 minutes; --quick for a rough run; --terminal, --web or --window for
# one part. A measurement, not a test: it is not part of tools/test.sh or CI. tools/setup.sh bench
# installs what it needs (and tools/setup.sh test the X server's tools for the window).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/tools/setup.sh" bench
halves=terminal,web,window
args=()
for arg in "$@"; do
    case $arg in
    --terminal) halves=terminal ;;
    --web) halves=web ;;
    --window) halves=window ;;
    *) args+=("$arg") ;;
    esac
done
if [[ $halves == *terminal* ]]; then
    source bench/release_build.sh
    release_build compare
    floor=$(mktemp -d)/floor_tick
    trap 'rm -rf "$(dirname "$floor")"' EXIT
    cc -O2 -o "$floor" bench/floor_tick.c
    # Debian's Python, for its python3-pyte: the terminal the peers draw on.
    /usr/bin/python3 bench/compare.py --binary build/release/main/zigzo --floor "$floor" "${args[@]}"
fi
if [[ $halves == *web* ]]; then
    "$root/tools/web.sh" --build
    source "$root/tests/web/serve.sh"
    serve_page "$root/build/web/page"
    python3 bench/web_bench.py "http://127.0.0.1:$port/" "$root/build/web/page" --play "${args[@]}"
fi
if [[ $halves == *window* ]]; then
    source bench/release_build.sh
    release_build compare
    floor_window=$(mktemp -d)
    # shellcheck disable=SC2046 # pkg-config's flags are words
    cc -O2 -o "$floor_window/floor_window" bench/floor_window.c $(pkg-config --cflags --libs sdl2)
    # shellcheck disable=SC2046
    cc -O2 -shared -fPIC -o "$floor_window/libzigzo_virtual_pad.so" bench/virtual_pad.c \
        $(pkg-config --cflags sdl2) -ldl
    # The game on Wayland too, where weston is installed.
    wayland=()
    if command -v weston >/dev/null; then wayland=(--wayland); fi
    status=0
    python3 bench/window_compare.py --binary build/release/main/zigzo-window \
        --floor "$floor_window/floor_window" --virtual-pad "$floor_window/libzigzo_virtual_pad.so" \
        "${wayland[@]}" "${args[@]}" || status=$?
    rm -rf "$floor_window"
    exit "$status"
fi
