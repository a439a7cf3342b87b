#!/usr/bin/env bash
# Builds the optimised game (the release preset, as tools/play.sh does) and measures it as a
# player's terminal sees it: bench/terminal_bench.py runs it in an 80 x 25 pseudo-terminal and prints
# one table of figures with their targets. About a minute; --quick is a rough 10-second smoke run.
# A measurement, not a test: it is not part of tools/test.sh or CI.
set -euo pipefail
cd "$(dirname "$0")/.."

source bench/release_build.sh
release_build terminal_bench
exec python3 bench/terminal_bench.py --binary build/release/main/zigzo "$@"
