#!/usr/bin/env bash
# Builds the game and starts it in the player's own data directory, where its high-score file
# lives. The shipped file is put there only when none exists yet: a player's scores are never
# overwritten.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/tools/setup.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

data="${XDG_DATA_HOME:-$HOME/.local/share}/zigzo"
mkdir -p "$data"
if [[ ! -e "$data/ZIGZO4.HST" && ! -L "$data/ZIGZO4.HST" ]]; then
  cp "$root/data/ZIGZO4.HST" "$data/ZIGZO4.HST"
fi
cd "$data"
exec "$root/build/release/main/zigzo"
