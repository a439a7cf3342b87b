#!/usr/bin/env bash
# Checks that every C++ file of the repository is as clang-format (with the repo's .clang-format)
# would write it; names each file that is not, with the lines that differ. Fix with:
#   git ls-files '*.cpp' '*.h' | xargs clang-format -i
# The style is that of Debian 12's clang-format 14: another version may lay some lines out otherwise.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is missing (tools/setup.sh --test installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=0
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
        echo "format: $file is not as clang-format writes it:"
        clang-format "$file" | diff -u "$file" - | sed 's/^/    /' | head -n 40 || true
        bad=$((bad + 1))
    fi
done
echo "format: ${#files[@]} files, $bad to reformat"
[[ $bad -eq 0 ]]
