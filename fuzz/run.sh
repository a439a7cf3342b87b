#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined-behaviour sanitizers) and runs each
# for a bounded time, several at once when the machine has the cores. Each starts from its seed corpus
# in fuzz/corpus/<target> and keeps what it finds in build/fuzz/corpus/<target>; a crash, a hang, a
# leak or a failed check stops it and leaves the input in build/fuzz/artifacts/.
#   fuzz/run.sh                       every target, ZIGZO_FUZZ_SECONDS (60) each
#   fuzz/run.sh line_editor_fuzz      one target
# Reproduce a finding with: build/fuzz/fuzz/<target> build/fuzz/artifacts/<target>-crash-...
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

seconds=${ZIGZO_FUZZ_SECONDS:-60}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(score_file_fuzz line_editor_fuzz key_decoder_fuzz screen_renderer_fuzz replay_reader_fuzz)

declare -A max_len=([score_file_fuzz]=4096 [line_editor_fuzz]=1024 [key_decoder_fuzz]=4096 [screen_renderer_fuzz]=8192 [replay_reader_fuzz]=4096)

echo "== fuzz: build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"

out=build/fuzz
mkdir -p "$out/artifacts" "$out/logs"
# A smaller quarantine keeps the memory of several fuzzers at once modest; leaks are looked for.
export ASAN_OPTIONS=quarantine_size_mb=64:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1

run_one() {
  local target=$1 name=${1%_fuzz}
  mkdir -p "$out/corpus/$target"
  "$out/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="${max_len[$target]}" \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" \
    "$out/corpus/$target" "fuzz/corpus/$name" >"$out/logs/$target.log" 2>&1
}

echo "== fuzz: ${targets[*]}, ${seconds} s each"
parallel=$(nproc)
pids=()
status=0
for target in "${targets[@]}"; do
  run_one "$target" &
  pids+=($!)
  if [[ ${#pids[@]} -ge $parallel ]]; then
    wait "${pids[0]}" || status=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

for target in "${targets[@]}"; do
  log="$out/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if grep -qE '^==[0-9]+==ERROR|^SUMMARY|deadly signal|ALARM|Test unit written' "$log"; then
    echo "fuzz: $target FAILED after ${runs:-?} inputs; see $log" >&2
    grep -E 'ERROR|SUMMARY|Test unit written|deadly|ALARM' "$log" | head -5 >&2
    status=1
  else
    echo "fuzz: $target: ${runs:-?} inputs, no fault ($(ls "$out/corpus/$target" | wc -l) in its corpus)"
  fi
done
exit $status
