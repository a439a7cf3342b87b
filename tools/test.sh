#!/usr/bin/env bash
# Builds and runs every test: the suite with warnings as errors, the same suite under the address
# and undefined-behaviour sanitizers, and the end-to-end tests of the real binary in tmux.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
jobs=$(nproc)

"$root/tools/setup.sh" --test

for preset in dev asan; do
  echo "== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
done

if [[ -x "$root/tests/e2e/run.sh" ]]; then
  echo "== end-to-end: the real binary in tmux"
  "$root/tests/e2e/run.sh" "$root/build/dev/main/zigzo"
fi
echo "== all tests passed"
