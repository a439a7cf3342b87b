#!/usr/bin/env bash
# Zigzo in the terminal beside the games a player would pick instead (nsnake, and worm from
# bsdgames) and beside a floor program that only wakes once a tick, in one run of interleaved rounds
# with the same screen-reading steering bot for all (bench/compare.py); then the web page in play
# beside its floor page (bench/web_bench.py --play). Figures are ratios to the peer and to the floor
# of the same run. About 5 minutes; --quick for a rough run; --terminal or --web for one half.
# A measurement, not a test: it is not part of tools/test.sh or CI. tools/setup.sh bench installs
# what it needs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
"$root/tools/setup.sh" bench
halves=terminal,web
args=()
for arg in "$@"; do
    case $arg in
    --terminal) halves=terminal ;;
    --web) halves=web ;;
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
