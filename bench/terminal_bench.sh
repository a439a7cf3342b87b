#!/usr/bin/env bash
# Builds the optimised game (the release preset, as tools/play.sh does) and measures it as a
# player's terminal sees it: bench/terminal_bench.py runs it in an 80 x 25 pseudo-terminal and prints
# one table of figures with their targets. About a minute; --quick is a rough 10-second smoke run.
# A measurement, not a test: it is not part of tools/test.sh or CI.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v python3 >/dev/null; then
    echo "terminal_bench: python3 is needed (its standard library is enough)" >&2
    exit 2
fi
log=$(mktemp)
if ! { cmake --preset release && cmake --build --preset release -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "terminal_bench: the release build failed" >&2
    exit 1
fi
rm -f "$log"
exec python3 bench/terminal_bench.py --binary build/release/main/zigzo "$@"
