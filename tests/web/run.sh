#!/usr/bin/env bash
# The web page's end-to-end tests: builds the page (tools/web.sh --build), tests its folder and its
# server (tests/web/server_test.py) and the page as an app (tests/web/app_test.py), serves
# build/web/page on a free port of 127.0.0.1 with that server, runs tests/web/web_test.py in headless
# Chromium, then a recording of the terminal game played in the page
# (tests/web/terminal_replay_test.py, on build/dev's zigzo, built here if it needs to be), and stops
# the server. Exits 77 (skipped) only when emcc or chromium is not installed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
for tool in emcc chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "web tests skipped: $tool is not installed (tools/setup.sh --web installs it)"
    exit 77
  fi
done

"$root/tools/web.sh" --build
# The terminal game, whose recording plays in the page; without it (its packages missing) that test
# skips.
terminal=$root/build/dev/main/zigzo
if [[ $# -eq 0 ]]; then
  { cmake --preset dev && cmake --build --preset dev --target zigzo -j "${ZIGZO_JOBS:-8}"; } >/dev/null 2>&1 ||
    echo "the terminal game did not build: its recording in the page is not tested"
fi

source "$root/tests/web/serve.sh"
serve_page "$root/build/web/page"

set +e
# The folder's and the server's tests and the page as an app first (not when only some of the page's
# tests are asked for), then the page's.
{ if [[ $# -eq 0 ]]; then
      python3 "$root/tests/web/server_test.py" "$root/build/web/page"
      python3 "$root/tests/web/app_test.py" "$root/build/web/page"
  fi
  python3 "$root/tests/web/web_test.py" "http://127.0.0.1:$port/" "$@"
  if [[ $# -eq 0 ]]; then
      python3 "$root/tests/web/terminal_replay_test.py" "http://127.0.0.1:$port/" "$terminal"
  fi; } 2>&1 | tee /dev/stderr | python3 -c '
import re, sys
text = sys.stdin.read()
runs = re.findall(r"^Ran (\d+) test", text, re.M)
bad = sum(int(n) for failed in re.findall(r"^FAILED \((.*)\)", text, re.M)
          for n in re.findall(r"(?:failures|errors)=(\d+)", failed))
total = sum(int(n) for n in runs)
print(f"{total - bad} passed, {bad} failed")
sys.exit(1 if bad or not runs else 0)'
exit "${PIPESTATUS[2]}"
