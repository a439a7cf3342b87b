#!/usr/bin/env bash
# Builds and runs every test, one stage after another: the format check of the C++ files
# (tools/check_format.sh), the suite with warnings as errors, the same
# suite under the address and undefined-behaviour sanitizers (both with the include check, and the
# end-to-end, reliability and install tests of the real binary in tmux), the tests labelled memcheck
# (whole scripted games) under valgrind, a bounded run of every fuzz target (fuzz/run.sh;
# ZIGZO_FUZZ_SECONDS sets the time of each, 60 by default), the web page in headless Chromium
# (tests/web/run.sh: the tests labelled web, which the dev and asan stages leave out), a
# Release build of everything with warnings as errors, the Debian packages (tools/package.sh),
# which lintian must pass without an error or a warning, and the same packages built in clean chroots
# of Debian trixie and sid with their autopkgtests (tools/debian_chroots.sh; skipped where the
# archive cannot be reached).
# Stages pick tests by CTest label or preset, and one that selects no test fails.
#   tools/test.sh      a short report: each stage, its test counts and time, and its failures in full
#   tools/test.sh -v   everything, as it happens
# Every stage's whole output is kept in build/test-logs/STAGE.log. A stage that fails does not stop
# the others, except those that need what it made; the exit status is 1 when any stage failed.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1

verbose=false
case ${1:-} in
-v | --verbose) verbose=true ;;
"") ;;
*)
    echo "usage: tools/test.sh [-v]" >&2
    exit 2
    ;;
esac
jobs=${ZIGZO_JOBS:-$(nproc)}  # ZIGZO_JOBS=N builds and tests N at a time
logs=build/test-logs

"$root/tools/setup.sh" --test || exit 1
rm -rf "$logs"
mkdir -p "$logs"

# The counts a stage's log shows: CTest's summary, else GoogleTest's, else the format check's, else
# the fuzzers'.
counts() {
    local log=$1 summary skipped
    summary=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests* failed out of \([0-9]*\).*/\2 tests, \1 failed/p' "$log" | tail -n 1)
    if [[ -n $summary ]]; then
        skipped=$(grep -c -- '\*\*\*Skipped' "$log")
        [[ $skipped -gt 0 ]] && summary+=", $skipped skipped"
        echo "${summary/, 0 failed/}"
    elif grep -q '^\[  PASSED  \]\|^\[  FAILED  \] [0-9]' "$log"; then
        awk '/^\[  PASSED  \] [0-9]+ test/ { passed += $4 } /^\[  FAILED  \] [0-9]+ test/ { failed += $4 }
             END { printf "%d tests", passed + failed; if (failed) printf ", %d failed", failed; print "" }' "$log"
    elif grep -q '^[0-9]* passed, [0-9]* failed' "$log"; then
        sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed.*/\1 \2/p' "$log" | tail -n 1 |
            awk '{ printf "%d tests", $1 + $2; if ($2) printf ", %d failed", $2; print "" }'
    elif grep -q '^format: [0-9]* files' "$log"; then
        sed -n 's/^format: \([0-9]*\) files, \([0-9]*\) to reformat$/\1 files, \2 to reformat/p' "$log" | tail -n 1 |
            sed 's/, 0 to reformat$//'
    elif grep -q '^fuzz: .*: [0-9]* inputs' "$log"; then
        awk '/^fuzz: .*: [0-9]+ inputs/ { targets++; inputs += $3 }
             END { printf "%d targets, %d inputs\n", targets, inputs }' "$log"
    fi
}

# A failed stage's log without what only shows progress: the compiler's progress lines and the
# start and pass lines of CTest, so the failures and their whole output remain.
failures() {
    grep -v -E '^\[ *[0-9]+%\] |^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ (Test|MemCheck) +#[0-9]+: .*( Passed |\*\*\*Skipped )' "$1"
}

# Tests counted over all stages, for the closing line.
tests_passed=0
tests_failed=0
tests_skipped=0
tally() {
    local summary=$1 all failed=0 skipped=0
    [[ $summary =~ ^([0-9]+)\ tests ]] || return 0
    all=${BASH_REMATCH[1]}
    [[ $summary =~ ,\ ([0-9]+)\ failed ]] && failed=${BASH_REMATCH[1]}
    [[ $summary =~ ,\ ([0-9]+)\ skipped ]] && skipped=${BASH_REMATCH[1]}
    tests_passed=$((tests_passed + all - failed - skipped))
    tests_failed=$((tests_failed + failed))
    tests_skipped=$((tests_skipped + skipped))
}

declare -A passed=()
failed=()
stages=0

# stage NAME COMMAND...: runs one stage of the tests, its output into build/test-logs/NAME.log (and
# to the terminal with -v), then prints one line: its name, ok or FAILED, its counts and its time,
# and for a failure what went wrong. Its status is the command's.
stage() {
    local name=$1 log status start seconds summary
    shift
    log="$logs/$(tr -c 'A-Za-z0-9_.\n-' '-' <<<"$name" | tr -s '-').log"
    stages=$((stages + 1))
    start=$EPOCHREALTIME
    if $verbose; then
        echo "== $name: $*"
        "$@" 2>&1 | tee "$log"
        status=${PIPESTATUS[0]}
    else
        "$@" >"$log" 2>&1
        status=$?
    fi
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
    summary=$(counts "$log")
    # A stage of tests that ran none, or skipped every one, passes nothing: it fails.
    if [[ $status -eq 0 && $summary =~ ^([0-9]+)\ tests.*\ ([0-9]+)\ skipped$ && ${BASH_REMATCH[1]} -eq ${BASH_REMATCH[2]} ]] ||
        [[ $status -eq 0 && $summary =~ ^0\ (tests|targets|files) ]]; then
        echo "$name: no test ran" >>"$log"
        status=1
    fi
    tally "$summary"
    if [[ $status -eq 0 ]]; then
        passed[$name]=1
        printf '%-18s ok      %-32s %7s s\n' "$name" "$summary" "$seconds"
    else
        failed+=("$name")
        printf '%-18s FAILED  %-32s %7s s\n' "$name" "$summary" "$seconds"
        if ! $verbose; then
            failures "$log" | sed 's/^/    /'
            echo "    (the whole output: $log)"
        fi
    fi
    return "$status"
}

# True when the stages named passed, so that what builds on them can run.
after() {
    local name
    for name in "$@"; do [[ -n ${passed[$name]:-} ]] || return 1; done
}

build() {
    cmake --preset "$1" && cmake --build --preset "$1" -j "$jobs"
}

# The tests labelled memcheck (whole games, the program loop, the tables), each under valgrind's
# memcheck through CTest; a defect fails its test, and its report is printed.
memcheck() {
    local status log
    rm -f build/dev/Testing/Temporary/MemoryChecker.*.log
    ctest --test-dir build/dev -L memcheck --no-tests=error -j "$jobs" -T memcheck \
        --overwrite MemoryCheckCommand="$(command -v valgrind)" \
        --overwrite MemoryCheckCommandOptions="--error-exitcode=1 --leak-check=full --quiet"
    status=$?
    if [[ $status -ne 0 ]]; then
        for log in build/dev/Testing/Temporary/MemoryChecker.*.log; do
            [[ -s $log ]] && { echo "== $log"; cat "$log"; }
        done
    fi
    return "$status"
}

$verbose || echo "Zigzo tests: each stage's output in $logs/ (tools/test.sh -v shows everything)"
began=$EPOCHREALTIME

# The stages, in order. A new one is one line: stage "NAME" COMMAND... (a function for several
# commands); `after NAME... &&` in front runs it only when those stages passed.
stage "format" tools/check_format.sh  # every C++ file as clang-format writes it
for preset in dev asan; do
    stage "$preset: build" build "$preset" && stage "$preset: tests" ctest --preset "$preset" -j "$jobs"
done
after "dev: build" && stage "valgrind" memcheck
stage "fuzz" fuzz/run.sh
stage "web" tests/web/run.sh  # the page built, and its tests in headless Chromium through CTest (label web)
stage "release: build" build release-werror  # warnings as errors: GCC warns more when it optimises
stage "package" tools/package.sh  # the Debian packages, built and checked by lintian
stage "debian chroots" tools/debian_chroots.sh  # the same in clean trixie and sid, with their autopkgtests

total=$(awk -v a="$began" -v b="$EPOCHREALTIME" 'BEGIN { s = b - a; printf "%d min %d s", s / 60, s % 60 }')
echo "tests: $tests_passed passed, $tests_failed failed, $tests_skipped skipped"
if [[ ${#failed[@]} -eq 0 ]]; then
    echo "all $stages stages passed in $total"
else
    echo "${#failed[@]} of $stages stages FAILED in $total: $(printf '%s; ' "${failed[@]}" | sed 's/; $//')" >&2
    echo "each stage's whole output is in $logs/" >&2
    exit 1
fi
