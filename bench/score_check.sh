#!/usr/bin/env bash
# How many entries the shared table's helper checks a second on one core: `zigzo-score --save` run
# afresh for each, as the game runs it, on a recording handed on standard input (FILE, by default
# bench/sessions/classic-2min.zigzo: a two-minute session of six Classic games). Each save replays
# the whole recording in memory; that session ends after its tables, not at a name prompt, so each
# is refused at the very end of its replay (the insert under the lock, which a refusal skips, is the
# table's one fsync). Also the peak memory of one save (/usr/bin/time -v). Builds the bench preset
# (optimised, as the release game), runs as root in a private mount namespace with a fresh shared
# folder bind-mounted over the built-in one, and the saves as a player (uid 61001) on one core
# (--core N, 1 by default) for about --seconds S (5). A measurement, not a test.
#
# Usage: bench/score_check.sh [--core N] [--seconds S] [FILE]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
core=1 seconds=5 file=bench/sessions/classic-2min.zigzo
while (($#)); do
    case $1 in
    --core) core=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    -*) echo "usage: $0 [--core N] [--seconds S] [FILE]" >&2; exit 2 ;;
    *) file=$(realpath "$1"); shift ;;
    esac
done
if [[ $(id -u) != 0 ]]; then
    echo "score_check: needs root (a private mount namespace and a setgid copy of the helper)" >&2
    exit 1
fi
if [[ ${ZIGZO_SCORE_CHECK_NAMESPACE:-} != 1 ]]; then
    log=$(mktemp)
    if ! { cmake --preset bench && cmake --build --preset bench -j6 --target zigzo-score; } >"$log" 2>&1; then
        cat "$log" >&2
        echo "score_check: the bench build failed" >&2
        exit 1
    fi
    rm -f "$log"
    shared=$(sed -n 's/^ZIGZO_SHARED_DIR:PATH=//p' build/bench/CMakeCache.txt)
    # The folders made for the mount go again after (left, they would turn an installed launcher
    # to the shared table).
    made=() folder=$shared
    while [[ ! -e $folder ]]; do made+=("$folder"); folder=${folder%/*}; done
    mkdir -p "$shared"
    status=0
    ZIGZO_SCORE_CHECK_NAMESPACE=1 unshare --mount --propagation private "$0" --core "$core" --seconds "$seconds" "$file" || status=$?
    for folder in "${made[@]}"; do rmdir "$folder" 2>/dev/null || true; done
    exit "$status"
fi
shared=$(sed -n 's/^ZIGZO_SHARED_DIR:PATH=//p' build/bench/CMakeCache.txt)
work=$(mktemp -d)
trap 'umount -l "$shared"; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/shared"
mount --bind "$work/shared" "$shared"
chown root:games "$shared"
chmod 2770 "$shared"
cp build/bench/main/zigzo-score "$work/"
chown root:games "$work/zigzo-score"
chmod 2755 "$work/zigzo-score"
cp "$file" "$work/recording.zigzo"
chmod 644 "$work/recording.zigzo"
helper=$work/zigzo-score
recording=$work/recording.zigzo

# As the player, in one shell of theirs, on the one core: the saves alone timed, one process each as
# the game starts it, each on a token of its own made before (in rounds of 30: a player holds at
# most 32 at a time).
cat >"$work/checks.sh" <<'INNER'
helper=$1 recording=$2 core=$3 seconds=$4
echo "$("$helper" --save "$("$helper" --begin <"$recording")" classic 1 <"$recording" 2>&1 >/dev/null || true)"
taskset -pc "$core" $$ >/dev/null
checks=0 elapsed=0
while ((elapsed < seconds * 1000000)); do
    tokens=()
    for _ in $(seq 30); do tokens+=("$("$helper" --begin <"$recording")"); done
    start=${EPOCHREALTIME/./}
    for token in "${tokens[@]}"; do
        "$helper" --save "$token" classic 1 <"$recording" >/dev/null 2>&1 || true
    done
    now=${EPOCHREALTIME/./}
    elapsed=$((elapsed + 10#$now - 10#$start))
    checks=$((checks + ${#tokens[@]}))
done
awk -v n="$checks" -v us="$elapsed" \
    'BEGIN { printf "one process per check: %d checks in %.2f s, %.0f a second, %.2f ms each\n", n, us / 1e6, n / (us / 1e6), us / 1e3 / n }'
t0=${EPOCHREALTIME/./}
for _ in $(seq 300); do /bin/true; done
t1=${EPOCHREALTIME/./}
echo "for scale, /bin/true on this core: $(((10#$t1 - 10#$t0) / 300)) us a process"
token=$("$helper" --begin <"$recording")
/usr/bin/time -v "$helper" --save "$token" classic 1 <"$recording" 2>&1 >/dev/null |
    sed -n 's/^\tMaximum resident set size (kbytes): /peak memory of one check (kB, the larger of the helper and its replaying child): /p'
INNER
echo "$(wc -c <"$recording") bytes; on core $core"
setpriv --reuid=61001 --regid=61001 --clear-groups bash "$work/checks.sh" "$helper" "$recording" "$core" "$seconds"
