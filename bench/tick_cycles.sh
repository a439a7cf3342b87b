#!/usr/bin/env bash
# The user time of one quiet wake of the terminal game standing still, beside the floor program that
# only waits (bench/floor_tick.c) and the same reading the clock once a wake: builds the release game,
# the floor and the preloaded library that reads the time-stamp counter around each wait
# (bench/tick_cycles.c), and runs bench/tick_cycles.py (5 interleaved rounds of 10 s, about 3
# minutes). --binary [NAME=]PATH (again for more) measures other builds side by side instead of the
# release one; --rounds N, --seconds S. x86-64 only (the counter). A measurement, not a test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source bench/release_build.sh
release_build tick_cycles
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cc -O2 -o "$scratch/floor_tick" bench/floor_tick.c
cc -O2 -shared -fPIC -o "$scratch/tick_cycles.so" bench/tick_cycles.c -ldl
python3 bench/tick_cycles.py --preload "$scratch/tick_cycles.so" --floor "$scratch/floor_tick" "$@"
