#!/usr/bin/env bash
# Makes the source tarball of a release, zigzo-VERSION.tar.gz: the tree of a git commit (the tag
# vVERSION by default), under the folder zigzo-VERSION/, without debian/ (Debian's packaging is
# kept beside the sources, not in them). It is reproducible: the files' times are the commit's, their
# owners are root, and gzip records no name or time, so the same commit gives the same bytes.
#   tools/dist.sh [COMMIT [OUTDIR]]
#   tools/dist.sh --worktree [OUTDIR]
#     COMMIT     what to pack (vVERSION by default, where that tag exists; HEAD otherwise)
#     --worktree the files git tracks as they are now, uncommitted changes included (a build to try
#                them; untracked files are left out; stamped with HEAD's time)
#     OUTDIR     where the tarball goes (build/dist by default); its path is printed
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

worktree=false
if [[ ${1:-} == --worktree ]]; then
    worktree=true
    shift
fi
version=$(sed -n 's/^project(zigzo VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
if [[ -z $version ]]; then
    echo "dist: no version in CMakeLists.txt's project()" >&2
    exit 1
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "dist: $root is not a git clone; the tarball is made from git's tree" >&2
    exit 1
fi
if $worktree; then
    # A commit of the tracked files as they are (git stash create makes one without touching the
    # tree or the stash), or HEAD itself when nothing changed.
    # Stamped with HEAD's time, so that the same changes give the same tarball.
    head_time=$(git log -1 --format=%cI HEAD)
    commit=$(GIT_AUTHOR_DATE=$head_time GIT_COMMITTER_DATE=$head_time git stash create)
    commit=${commit:-$(git rev-parse HEAD)}
else
    commit=${1:-}
    [[ $# -gt 0 ]] && shift
    if [[ -z $commit ]]; then
        if git rev-parse -q --verify "refs/tags/v$version" >/dev/null; then commit=v$version; else commit=HEAD; fi
    fi
fi
git rev-parse -q --verify "$commit^{commit}" >/dev/null || { echo "dist: no commit '$commit'" >&2; exit 1; }
out=${1:-$root/build/dist}
mkdir -p "$out"
tarball=$out/zigzo-$version.tar.gz

# git archive stamps every file with the commit's time; the pathspec leaves debian/ out.
git archive --format=tar --prefix="zigzo-$version/" "$commit" -- . ':(exclude)debian' |
    gzip -n -9 >"$tarball.tmp"
mv "$tarball.tmp" "$tarball"
echo "$tarball"
