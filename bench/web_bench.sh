#!/usr/bin/env bash
# Builds the web page, serves it on a free port of 127.0.0.1 and measures it in headless Chromium
# (bench/web_bench.py): download size, load to the title frame, CPU standing still and steering, key
# event to canvas update. About a minute; --quick for a rough 20-second run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/web.sh" --build
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build/web" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
  sleep 0.05
done
python3 "$root/bench/web_bench.py" "http://127.0.0.1:$port/" "$root/build/web" "$@"
