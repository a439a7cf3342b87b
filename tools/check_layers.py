#!/usr/bin/env python3
"""Checks that the code is layered one way: no file includes a header of a layer above its own.

Usage: tools/check_layers.py [ROOT]   (default: the repository this script is in)

The build has one include root, the repository's, so the compiler finds any header from anywhere:
this table alone says which folder may include which. A file's layer is the deepest folder of
MAY_INCLUDE that holds it; it may include its own layer's headers and those of the layers listed
for it. Tests (`*_test.cpp`, and everything under testing/, tests/, bench/ and fuzz/) may include
anything. An include written relative to the file's own folder ("state.h" for "game/state.h") is
refused too, so that every include names its layer.

Prints one line per forbidden include (file:line: what may not include what) and exits 1 when there
is any; exits 0 with a one-line summary otherwise.
"""
import os
import pathlib
import re
import sys

PRODUCT = ["console", "platform", "platform/raster", "platform/replay", "platform/terminal", "platform/web",
           "platform/window", "game", "screens", "levels", "scores", "main"]

# The layers, bottom first, and what each may include besides itself. "platform" is the files
# directly in platform/ (the headless backend and the real clock), each backend a folder of its own.
MAY_INCLUDE = {
    "console": [],
    "platform": ["console"],
    "platform/raster": ["console"],
    "platform/replay": ["console"],
    "platform/terminal": ["console", "platform"],
    "platform/web": ["console", "platform/raster"],
    "platform/window": ["console", "platform", "platform/raster"],
    "game": ["console"],
    "screens": ["console", "game"],
    "levels": ["console", "game", "screens"],
    "scores": ["console", "game"],
    "main": PRODUCT,  # the program: the loop of games and each backend's entry
    "tools": PRODUCT,
}
TESTS = ("testing", "tests", "bench", "fuzz")

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The layer of a path from the root: "tests", a folder of MAY_INCLUDE, or None."""
    path = pathlib.PurePosixPath(path)
    if path.name.endswith("_test.cpp") or path.parts[0] in TESTS:
        return "tests"
    for folder in path.parents:
        if folder.as_posix() in MAY_INCLUDE:
            return folder.as_posix()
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
            problems.append(f"{name}: in no layer: add its folder to MAY_INCLUDE in tools/check_layers.py")
            continue
        here = (root / name).parent
        text = (root / name).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, header = match.group(1) == '"', match.group(2)
            if not (root / header).is_file():
                if quoted and (here / header).is_file():
                    # Found beside the file, where the compiler looks first.
                    found = (here / header).resolve().relative_to(root.resolve()).as_posix()
                    problems.append(f'{name}:{number}: "{header}" is {found}: write includes from the '
                                    f'repository root')
                continue  # else a system or library header
            includes += 1
            other = layer_of(header)
            if layer == "tests" or other == layer or other in MAY_INCLUDE[layer]:
                continue
            allowed = ", ".join(MAY_INCLUDE[layer]) or "nothing else"
            problems.append(f'{name}:{number}: {layer} may not include "{header}" ({other or "no layer"}); '
                            f'{layer} includes only {allowed}')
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
