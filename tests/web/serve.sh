# Sourced by the page's tests and benchmark: `serve_page DIR` serves DIR on a free port of 127.0.0.1
# with the page's own server (tools/web_server.py, as tools/web.sh serves it) until the script exits,
# sets $port, and returns once the page answers.
serve_page() {
    local here
    here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 "$here/tools/web_server.py" --quiet --port "$port" "$1" &
    server=$!
    trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" 2>/dev/null && break
        sleep 0.05
    done
}
