#!/usr/bin/env bash
# Checks that this machine has what the build, the game and the tests need, and installs what is
# missing from Debian's packages when it can (as root, or through sudo).
#   tools/setup.sh          what playing needs
#   tools/setup.sh --test   what every test needs too
set -euo pipefail

need_commands=(cmake c++ make pkg-config)
# libncurses-dev brings libtinfo, which tells the terminal backend how many colours $TERM has.
need_packages=(cmake g++ make pkg-config libncurses-dev)
need_headers=(/usr/include/term.h)
if [[ "${1:-}" == "--test" ]]; then
  need_commands+=(tmux clang++ python3 valgrind gdb)
  need_packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev python3 valgrind gdb
                 zlib1g-dev console-data)
  need_headers+=(/usr/include/gtest/gtest.h /usr/include/benchmark/benchmark.h /usr/include/zlib.h
                 /usr/share/consolefonts/default8x16.psf.gz)
  # The window backend (SDL2), and an X server with keys and screenshots for its end-to-end test.
  need_commands+=(Xvfb xdotool xwd xauth)
  need_packages+=(libsdl2-dev xvfb xdotool x11-apps xauth)
  need_headers+=(/usr/include/SDL2/SDL.h)
fi

missing=()
for c in "${need_commands[@]}"; do command -v "$c" >/dev/null 2>&1 || missing+=("$c"); done
for h in "${need_headers[@]}"; do [[ -e "$h" ]] || missing+=("$h"); done
if [[ "${1:-}" == "--test" ]] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing+=(libFuzzer)
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: missing ${missing[*]}; installing ${need_packages[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: please install these Debian packages: ${need_packages[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need_packages[@]}" >/dev/null
