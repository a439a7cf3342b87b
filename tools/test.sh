#!/usr/bin/env bash
# Builds and runs every test: the suite with warnings as errors, the same suite under the address
# and undefined-behaviour sanitizers; both runs include the end-to-end tests of the real binary in tmux.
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
echo "== all tests passed"
