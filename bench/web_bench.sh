#!/usr/bin/env bash
# Builds the web page, serves it on a free port of 127.0.0.1 and measures it in headless Chromium
# (bench/web_bench.py): download size, load to the title frame, CPU standing still and steering, key
# event to canvas update. About a minute; --quick for a rough 20-second run.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/web.sh" --build
source "$root/tests/web/serve.sh"
serve_page "$root/build/web/page"
python3 "$root/bench/web_bench.py" "http://127.0.0.1:$port/" "$root/build/web" "$@"
