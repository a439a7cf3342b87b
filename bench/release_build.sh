# Sourced by the benchmark scripts: `release_build NAME` checks for python3 and builds the optimised
# game (the release preset, as tools/play.sh does), showing the build's output only when it fails.
release_build() {
    local name=$1 log
    if ! command -v python3 >/dev/null; then
        echo "$name: python3 is needed (its standard library is enough)" >&2
        exit 2
    fi
    log=$(mktemp)
    if ! { cmake --preset release && cmake --build --preset release -j"$(nproc)"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "$name: the release build failed" >&2
        exit 1
    fi
    rm -f "$log"
}
