#!/usr/bin/env bash
# The web page's end-to-end tests: builds the page (tools/web.sh --build), serves build/web on a free
# port of 127.0.0.1 with Python's http.server, runs tests/web/web_test.py in headless Chromium and
# stops the server. Exits 77 (skipped) only when emcc or chromium is not installed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in emcc chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "web tests skipped: $tool is not installed (tools/setup.sh --web installs it)"
    exit 77
  fi
done

"$root/tools/web.sh" --build

source "$root/tests/web/serve.sh"
serve_page "$root/build/web"

set +e
python3 "$root/tests/web/web_test.py" "http://127.0.0.1:$port/" "$@" 2>&1 | tee /dev/stderr | python3 -c '
import re, sys
text = sys.stdin.read()
ran = re.search(r"^Ran (\d+) test", text, re.M)
failed = re.search(r"^FAILED \((.*)\)", text, re.M)
bad = sum(int(n) for n in re.findall(r"(?:failures|errors)=(\d+)", failed.group(1))) if failed else 0
total = int(ran.group(1)) if ran else 0
print(f"{total - bad} passed, {bad} failed")
sys.exit(1 if bad or not ran else 0)'
status=${PIPESTATUS[0]}
exit "$status"
