#!/usr/bin/env bash
# How many `--check`s of a recording one core makes a second: one process per check (the real
# `zigzo --replay FILE --check`, as a server checking shared scores would run it), and one after
# another in one process (bench/replay_check.cpp). Builds the bench preset (optimised, as the release
# game), pins both to one core (taskset; --core N, 1 by default) and runs each for about --seconds S
# (5). FILE defaults to bench/sessions/classic-2min.zigzo, a two-minute session of six Classic
# games played at a person's pace (bench/replay_size.py). A measurement, not a test.
#
# Usage: bench/replay_check.sh [--core N] [--seconds S] [FILE]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
core=1 seconds=5 file=bench/sessions/classic-2min.zigzo
while (($#)); do
    case $1 in
    --core) core=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -*) echo "usage: $0 [--core N] [--seconds S] [FILE]" >&2; exit 2 ;;
    *) file=$1; shift ;;
    esac
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake --preset bench && cmake --build --preset bench -j6 --target zigzo replay_check; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "replay_check: the bench build failed" >&2
    exit 1
fi
zigzo=build/bench/main/zigzo
echo "$("$zigzo" --replay "$file" --check)"
echo "$(wc -c <"$file") bytes; on core $core"

# One process per check: as many as fit in the time, each started afresh (the shell's clock is read
# without a process of its own).
taskset -pc "$core" $$ >/dev/null # this shell and what it starts, on the one core
start=${EPOCHREALTIME/./}
checks=0 now=$start
while ((10#$now - 10#$start < seconds * 1000000)); do
    "$zigzo" --replay "$file" --check >/dev/null
    checks=$((checks + 1))
    now=${EPOCHREALTIME/./}
done
wall_us=$((10#$now - 10#$start))
awk -v n="$checks" -v w="$wall_us" 'BEGIN {
    printf "one process per check: %d checks in %.2f s, %.0f a second, %.2f ms each\n", n, w / 1e6, n * 1e6 / w, w / 1e3 / n }'

build/bench/bench/replay_check "$file" "$seconds"
