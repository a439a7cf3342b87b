#!/usr/bin/env python3
"""Checks that the code is layered one way: no file includes a header of a layer above its own.

Usage: tools/check_layers.py [ROOT]   (default: the repository this script is in)

Every C++ file of the tree belongs to a layer, found by its path in LAYERS below; the first pattern
that matches wins. A layer may include the layers it names in MAY_INCLUDE and nothing else. The
order, bottom first: the console; the platform backends (on the console only); the game state and
play field (on the console only); the levels, scores and screens; the loop of games; main, and the
tools, on top; the tests, their helpers (testing/), the benchmarks and the fuzz targets may include
anything. The build gives each library the include folders of its own layer and of those it links
(see zigzo_headers in CMakeLists.txt), so the compiler refuses what this check forbids; this check
also catches what the compiler cannot: an include written relative to the file's own folder, which
the compiler finds beside the file whatever the include folders are.

Prints one line per forbidden include (file:line: what may not include what) and exits 1 when there
is any; exits 0 with a one-line summary otherwise.
"""
import fnmatch
import os
import pathlib
import re
import sys

# (pattern of a path from the repository root, layer). The first match wins.
LAYERS = [
    ("*_test.cpp", "tests"),
    ("testing/*", "tests"),
    ("tests/*", "tests"),
    ("bench/*", "tests"),
    ("fuzz/*", "tests"),
    ("console/*", "console"),
    ("platform/*", "platform"),
    ("game/loop.*", "loop"),
    ("game/*", "game"),
    ("levels/*", "levels"),
    ("scores/*", "scores"),
    ("screens/*", "screens"),
    ("main/*", "main"),
    ("tools/*", "tools"),
]

PRODUCT = {"console", "platform", "game", "levels", "scores", "screens", "loop", "main"}
MAY_INCLUDE = {
    "console": {"console"},
    "platform": {"console", "platform"},
    "game": {"console", "game"},
    "levels": {"console", "game", "levels", "scores", "screens"},
    "scores": {"console", "game", "levels", "scores", "screens"},
    "screens": {"console", "game", "levels", "scores", "screens"},
    "loop": {"console", "game", "levels", "scores", "screens", "loop"},
    "main": PRODUCT,
    "tools": PRODUCT | {"tools"},
    "tests": PRODUCT | {"tools", "tests"},
}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    for pattern, layer in LAYERS:
        if fnmatch.fnmatchcase(path, pattern):
            return layer
    return None


def sources(root):
    """The C++ files of the tree, as paths from the root; build trees (build/, and any folder CMake has
    configured, such as the package build's obj/) and hidden folders left out."""
    for folder, subfolders, names in os.walk(root):
        here = pathlib.Path(folder)
        subfolders[:] = sorted(s for s in subfolders
                               if not s.startswith(".") and not (here == root and s.startswith("build"))
                               and not (here / s / "CMakeCache.txt").exists())
        for name in sorted(names):
            if pathlib.PurePath(name).suffix in SOURCE_SUFFIXES:
                yield (here / name).relative_to(root).as_posix()


def check(root):
    """The problems of the tree under root, one line each, and the numbers of files and includes."""
    root = pathlib.Path(root)
    problems = []
    files = includes = 0
    for name in sources(root):
        files += 1
        layer = layer_of(name)
        if layer is None:
            problems.append(f"{name}: in no layer: add its folder to LAYERS in tools/check_layers.py")
            continue
        here = (root / name).parent
        text = (root / name).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            if (root / header).is_file():
                target = pathlib.PurePosixPath(header).as_posix()
            elif quoted and (here / header).is_file():
                # Found beside the file: the compiler looks there first, whatever it may include.
                found = (here / header).resolve().relative_to(root.resolve()).as_posix()
                problems.append(f'{name}:{number}: "{header}" is {found}: write includes from the '
                                f'repository root')
                continue
            else:
                continue  # a system or library header
            includes += 1
            other = layer_of(target)
            if other is None or other not in MAY_INCLUDE[layer]:
                problems.append(f'{name}:{number}: {layer} may not include "{target}" ({other or "no layer"}); '
                                f'{layer} includes only {", ".join(sorted(MAY_INCLUDE[layer]))}')
    return problems, files, includes


def main(argv):
    if len(argv) > 2:
        print("usage: tools/check_layers.py [ROOT]", file=sys.stderr)
        return 2
    root = pathlib.Path(argv[1]) if len(argv) == 2 else pathlib.Path(__file__).resolve().parent.parent
    problems, files, includes = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"include check: {len(problems)} forbidden of {includes} includes in {files} files", file=sys.stderr)
        return 1
    if files == 0:
        print(f"include check: no C++ files under {root}", file=sys.stderr)
        return 1
    print(f"include check: {includes} includes in {files} files, every one down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
