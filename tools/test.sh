#!/usr/bin/env bash
# Builds and runs every test: the suite with warnings as errors, the same suite under the address
# and undefined-behaviour sanitizers; both runs include the end-to-end and reliability tests of the
# real binary in tmux. Then whole scripted games under valgrind's memcheck, and a bounded run of
# every fuzz target (fuzz/run.sh; ZIGZO_FUZZ_SECONDS sets the time of each, 60 by default).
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
echo "== valgrind: scripted games on the headless backend"
memcheck=(valgrind --error-exitcode=1 --leak-check=full --quiet)
"${memcheck[@]}" build/dev/game/game_test --gtest_brief=1 --gtest_filter='Game.ALevelsGame*'
"${memcheck[@]}" build/dev/main/program_test --gtest_brief=1
"${memcheck[@]}" build/dev/scores/scores_test --gtest_brief=1 --gtest_filter='EndOfGame.*:HighScores*'

"$root/fuzz/run.sh"
echo "== web: the page in headless Chromium"; "$root/tests/web/run.sh" || [[ $? -eq 77 ]]
echo "== all tests passed"
