#!/usr/bin/env bash
# Builds the game as a web page into build/web/ (index.html, zigzo.js, zigzo.wasm, zigzo.data: a
# folder any static web server can serve) and serves it on http://127.0.0.1:8000/.
#   tools/web.sh            build, then serve until Ctrl+C (ZIGZO_WEB_PORT sets another port)
#   tools/web.sh --build    build only
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

"$root/tools/setup.sh" --web
# emcc's optimiser runs on the system's node and needs Debian's folder of node modules (acorn).
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
[[ "${1:-}" == "--build" ]] && exit 0

port=${ZIGZO_WEB_PORT:-8000}
echo "Zigzo: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build/web"
