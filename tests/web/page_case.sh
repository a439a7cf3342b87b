#!/usr/bin/env bash
# One test of the page, as CTest runs each (tests/web/CMakeLists.txt):
#   page_case.sh [--serve] [--browser] PAGE_FOLDER SCRIPT [ARGS...] CASE
# runs `SCRIPT PAGE_FOLDER ARGS... CASE`, or with --serve serves PAGE_FOLDER on a free port of
# 127.0.0.1 with the page's own server (tests/web/serve.sh) and runs `SCRIPT URL ARGS... CASE`.
# Exits 77 (skipped) when the page is not built (tools/web.sh --build; tests/web/run.sh builds it
# and runs every test) or, with --browser, when chromium is not installed.
set -euo pipefail
serve=false
browser=false
while [[ $# -gt 0 && $1 == --* ]]; do
  case $1 in
  --serve) serve=true ;;
  --browser) browser=true ;;
  *) echo "page_case.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
folder=$1 script=$2
shift 2
if [[ ! -f $folder/index.html ]]; then
  echo "skipped: the page is not built in $folder (tools/web.sh --build builds it, tests/web/run.sh builds and tests it)"
  exit 77
fi
if $browser && ! command -v chromium >/dev/null 2>&1; then
  echo "skipped: chromium is not installed (tools/setup.sh --web installs it)"
  exit 77
fi
if $serve; then
  source "$(dirname "${BASH_SOURCE[0]}")/serve.sh"
  serve_page "$folder"
  set +e
  python3 "$script" "http://127.0.0.1:$port/" "$@"
  exit $?  # the EXIT trap stops the server
fi
exec python3 "$script" "$folder" "$@"
