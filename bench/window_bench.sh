#!/usr/bin/env bash
# Builds the optimised game (the release preset) and measures zigzo-window as a desktop shows it:
# bench/window_bench.py runs it in Xvfb and prints one table of figures with their targets, for the
# game's default renderer and for OpenGL. About two minutes.
# A measurement, not a test: it is not part of tools/test.sh or CI.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_build.sh
release_build window_bench
if [[ ! -x build/release/main/zigzo-window ]]; then
    echo "window_bench: no build/release/main/zigzo-window (is libsdl2-dev installed?)" >&2
    exit 2
fi
exec python3 bench/window_bench.py --binary build/release/main/zigzo-window "$@"
