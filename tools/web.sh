#!/usr/bin/env bash
# Builds the game as a web page into build/web/page/ (the page's own folder, all that a static web
# server needs and nothing else: see platform/web/assemble_page.py) and serves it on
# http://127.0.0.1:8000/ with tools/web_server.py (compressed, cached as a static host should).
#   tools/web.sh [--port N]   build, then serve until Ctrl+C (ZIGZO_WEB_PORT sets the port too)
#   tools/web.sh --build      build only
# Beside the page: build/web/cmake and build/web/cmake-asyncify (the Emscripten builds of the page's
# two programs) and build/web/native (the native zigzo-snapshot that draws the page's icons).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_only=false
port=${ZIGZO_WEB_PORT:-8000}
while [[ $# -gt 0 ]]; do
    case $1 in
    --build) build_only=true ;;
    --port)
        [[ $# -ge 2 && $2 =~ ^[0-9]+$ ]] || { echo "usage: tools/web.sh [--build] [--port N]" >&2; exit 2; }
        port=$2
        shift
        ;;
    *) echo "usage: tools/web.sh [--build] [--port N]" >&2; exit 2 ;;
    esac
    shift
done

"$root/tools/setup.sh" --web
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
# The icons: drawn by the native snapshot tool from the game's own screen.
cmake -S "$root" -B build/web/native -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=OFF -DZIGZO_TERMINAL=OFF \
      -DZIGZO_WINDOW=OFF >/dev/null
cmake --build build/web/native --target zigzo_icons -j "$jobs" >/dev/null
# emcc's optimiser runs on the system's node and needs Debian's folder of node modules (acorn).
export NODE_PATH=/usr/share/nodejs
# The page's two programs (platform/web/page.cmake): the fallback, waiting through Asyncify, first;
# then the default one, whose build puts the page together with both.
cmake --preset web-asyncify >/dev/null
cmake --build --preset web-asyncify -j "$jobs" >/dev/null
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs" >/dev/null
$build_only && exit 0

echo "Zigzo: http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 "$root/tools/web_server.py" --port "$port" "$root/build/web/page"
