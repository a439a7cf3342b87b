#!/usr/bin/env bash
# Builds the optimised game and plays it through the build tree's launcher, which starts it just as
# an installed zigzo starts: in the player's data folder, with the default tables copied there only
# when no file is there yet, so a player's scores are never overwritten.
#   tools/play.sh [--window] [--scores DIR | --help | --version]
# --window plays zigzo-window, the game in a window of its own; the other options are the launcher's.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

game=zigzo
purpose=play
if [[ ${1:-} == --window ]]; then
    game=zigzo-window
    purpose=window
    shift
fi

"$root/tools/setup.sh" "$purpose"
echo "building Zigzo, the first time takes about a minute"
(
    cd "$root"
    cmake --preset release >/dev/null
    cmake --build --preset release -j "$(nproc)"
)

launcher="$root/build/release/bin/$game"
if [[ ! -x $launcher ]]; then
    echo "play: this build has no $game; the window game needs SDL2 and zlib (tools/setup.sh window)" >&2
    exit 1
fi
exec "$launcher" "$@"
