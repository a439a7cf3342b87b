#!/usr/bin/env bash
# The web page's tests: builds the page (tools/web.sh --build) and the terminal game, whose
# recording plays in the page (build/dev's zigzo), then runs the page's tests through CTest, one
# case each (`ctest --preset web`, the tests labelled web in build/dev: its folder and its server,
# tests/web/server_test.py; the page as an app, app_test.py; the page in headless Chromium,
# web_test.py; a recording of the terminal game played in the page, terminal_replay_test.py).
# Arguments go to ctest: `tests/web/run.sh -R WebPage.test_the_title` runs the tests of that name.
# Exits 77 (skipped) only when emcc or chromium is not installed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$root"
for tool in emcc chromium; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "web tests skipped: $tool is not installed (tools/setup.sh --web installs it)"
    exit 77
  fi
done

jobs=${ZIGZO_JOBS:-8}
tools/web.sh --build
# The tests are CTest's cases in build/dev. Without the terminal game (its packages missing) the
# test of its recording in the page skips.
if ! configured=$(cmake --preset dev 2>&1); then
  echo "$configured"
  echo "build/dev did not configure, so the page's tests are not there to run" >&2
  exit 1
fi
cmake --build --preset dev --target zigzo -j "$jobs" >/dev/null 2>&1 ||
  echo "the terminal game did not build: its recording in the page is not tested"
exec ctest --preset web -j "$jobs" "$@"
