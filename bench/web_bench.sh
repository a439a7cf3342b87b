#!/usr/bin/env bash
# Builds the web page, serves it on a free port of 127.0.0.1 with the page's own server and measures
# it in headless Chromium (bench/web_bench.py): bytes on the wire, requests and the first frame
# (fresh, cached, slow 4G) beside a minimal Emscripten page built here with the same flags, load to
# the title frame, CPU standing still and steering, key event to canvas update, and the same on a
# phone with touch to canvas update. About six minutes; --quick for a rough run, --phone for only
# the phone's figures. --lighthouse adds Lighthouse's four scores, mobile and desktop: it is
# installed with npm into build/web/bench/ (the benchmark's own folder, never the page's or CI's).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lighthouse=false
args=()
for arg in "$@"; do
    if [[ $arg == --lighthouse ]]; then lighthouse=true; else args+=("$arg"); fi
done
"$root/tools/web.sh" --build

# The minimal page: one rectangle drawn by the same compiler with the page's flags.
bench=$root/build/web/bench
minimal=$bench/minimal
rm -rf "$minimal" && mkdir -p "$minimal"
NODE_PATH=/usr/share/nodejs em++ -Oz -flto -sENVIRONMENT=web -sMALLOC=emmalloc -sDYNAMIC_EXECUTION=0 \
    -sTEXTDECODER=2 "$root/bench/web_minimal.cpp" -o "$minimal/minimal.js"
cat > "$minimal/index.html" <<'PAGE'
<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Minimal</title></head>
<body><canvas id="screen" width="640" height="400"></canvas><script src="minimal.js"></script></body></html>
PAGE
for file in "$minimal"/index.html "$minimal"/minimal.js "$minimal"/minimal.wasm; do
    gzip -9 -n -c "$file" > "$file.gz"
    brotli -q 11 -c "$file" > "$file.br"
done

source "$root/tests/web/serve.sh"
serve_page "$root/build/web/page"
page_port=$port
minimal_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 "$root/tools/web_server.py" --quiet --port "$minimal_port" "$minimal" &
minimal_server=$!
trap 'kill "$server" "$minimal_server" 2>/dev/null; wait "$server" "$minimal_server" 2>/dev/null || true' EXIT
python3 "$root/bench/web_bench.py" "http://127.0.0.1:$page_port/" "$root/build/web/page" \
    "http://127.0.0.1:$minimal_port/" "$minimal" "${args[@]}"

if $lighthouse; then
    if [[ ! -x $bench/lighthouse/node_modules/.bin/lighthouse ]]; then
        npm install --prefix "$bench/lighthouse" --no-audit --no-fund lighthouse >/dev/null
    fi
    echo
    echo "| Lighthouse | performance | accessibility | best practices | SEO |"
    echo "|---|---|---|---|---|"
    # Chromium's sandbox refuses to run as root, and only then is it turned off.
    chrome_flags="--headless --disable-gpu"
    [[ $EUID -eq 0 ]] && chrome_flags+=" --no-sandbox"
    for form in mobile desktop; do
        preset=()
        [[ $form == desktop ]] && preset=(--preset=desktop)
        CHROME_PATH=$(command -v chromium) "$bench/lighthouse/node_modules/.bin/lighthouse" \
            "http://127.0.0.1:$page_port/" "${preset[@]}" --quiet --output=json --output-path="$bench/lighthouse-$form.json" \
            --chrome-flags="$chrome_flags" >/dev/null 2>&1 || true
        python3 - "$form" "$bench/lighthouse-$form.json" <<'SCORES'
import json, sys
try:
    report = json.load(open(sys.argv[2]))
    scores = [report["categories"][c]["score"] for c in ("performance", "accessibility", "best-practices", "seo")]
    print(f"| {sys.argv[1]} | " + " | ".join("-" if s is None else str(round(100 * s)) for s in scores) + " |")
except (OSError, ValueError, KeyError) as error:
    print(f"| {sys.argv[1]} | Lighthouse gave no report ({error}) | | | |")
SCORES
    done
fi
