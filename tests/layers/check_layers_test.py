#!/usr/bin/env python3
"""Tests of tools/check_layers.py on small trees of its own: a tree layered one way passes, and each
include planted against the layers fails the check, naming the file, the line and the header.

Usage: check_layers_test.py [unittest arguments]
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parent.parent.parent / "tools" / "check_layers.py"

# A tree with one file or two in every layer, each including what its layer may.
GOOD_TREE = {
    "console/screen.h": '#include "console/cells.h"\n#include <string>\n',
    "console/cells.h": "#pragma once\n",
    "console/screen.cpp": '#include "console/screen.h"\n',
    "platform/headless.h": '#include "console/screen.h"\n',
    "platform/terminal/renderer.cpp": '#include "platform/headless.h"\n#include <termios.h>\n',
    "game/state.h": '#include "console/screen.h"\n',
    "game/field.cpp": '#include "game/state.h"\n',
    "game/loop.h": '#include "game/state.h"\n',
    "game/loop.cpp": '#include "game/loop.h"\n#include "levels/levels.h"\n#include "scores/high_scores.h"\n'
                     '#include "screens/title.h"\n',
    "levels/levels.h": '#include "game/state.h"\n#include "screens/title.h"\n',
    "scores/high_scores.h": '#include "game/state.h"\n',
    "screens/title.h": '#include "console/screen.h"\n#include "game/state.h"\n',
    "main/program.cpp": '#include "game/loop.h"\n#include "platform/headless.h"\n',
    "tools/snapshot/snapshot.cpp": '#include "main/program.h"\n#include "platform/headless.h"\n',
    "main/program.h": "#pragma once\n",
    # Tests and their helpers may include anything: the console's test plays on the headless backend.
    "console/screen_test.cpp": '#include "platform/headless.h"\n#include "testing/fixture.h"\n',
    "testing/fixture.h": '#include "game/state.h"\n#include "platform/headless.h"\n',
    "bench/game_bench.cpp": '#include "main/program.h"\n',
    # Not C++: never read.
    "README.md": '#include "game/loop.h"\n',
    # Build trees and hidden folders are not the source.
    "build/dev/generated.cpp": '#include "main/program.h"\n',
    # A build tree anywhere else (the package build's obj/) is known by CMake's cache in it.
    "obj/CMakeCache.txt": "",
    "obj/include/zigzo_console/console/screen.h": '#include "main/program.h"\n',
    ".git/hooks/x.h": '#include "main/program.h"\n',
}


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_checker(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        write_tree(root, files)
        result = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout, result.stderr


class CheckLayers(unittest.TestCase):
    def test_a_tree_layered_one_way_passes(self):
        status, out, err = run_checker(GOOD_TREE)
        self.assertEqual((status, out, err), (0, "include check: 25 includes in 18 files, every one down the layers\n", ""))

    def test_each_upward_include_fails_with_its_file_line_and_header(self):
        # (file, what it includes, the line the checker must print)
        cases = [
            ("console/screen.cpp", '#include "game/state.h"', 'console/screen.cpp:2: console may not include "game/state.h" (game)'),
            ("console/screen.cpp", '#include "platform/headless.h"', 'console/screen.cpp:2: console may not include "platform/headless.h" (platform)'),
            ("platform/terminal/renderer.cpp", '#include "game/state.h"', 'renderer.cpp:3: platform may not include "game/state.h" (game)'),
            ("platform/headless.h", '#include "levels/levels.h"', 'platform/headless.h:2: platform may not include "levels/levels.h" (levels)'),
            ("platform/headless.h", '#include "scores/high_scores.h"', 'platform may not include "scores/high_scores.h" (scores)'),
            ("platform/headless.h", '#include "screens/title.h"', 'platform may not include "screens/title.h" (screens)'),
            ("platform/headless.h", '#include "main/program.h"', 'platform may not include "main/program.h" (main)'),
            ("game/field.cpp", '#include "platform/headless.h"', 'game/field.cpp:2: game may not include "platform/headless.h" (platform)'),
            ("game/state.h", '#include "levels/levels.h"', 'game/state.h:2: game may not include "levels/levels.h" (levels)'),
            ("game/field.cpp", '#include "game/loop.h"', 'game/field.cpp:2: game may not include "game/loop.h" (loop)'),
            ("levels/levels.h", '#include "game/loop.h"', 'levels/levels.h:3: levels may not include "game/loop.h" (loop)'),
            ("screens/title.h", '#include "platform/headless.h"', 'screens/title.h:3: screens may not include "platform/headless.h" (platform)'),
            ("scores/high_scores.h", '#include "main/program.h"', 'scores may not include "main/program.h" (main)'),
            ("game/loop.cpp", '#include "platform/headless.h"', 'game/loop.cpp:5: loop may not include "platform/headless.h" (platform)'),
            ("main/program.cpp", '#include "testing/fixture.h"', 'main/program.cpp:3: main may not include "testing/fixture.h" (tests)'),
            ("tools/snapshot/snapshot.cpp", '#include "testing/fixture.h"', 'tools may not include "testing/fixture.h" (tests)'),
            # The same in angle brackets, and with spaces after the hash.
            ("console/screen.cpp", "#include <game/state.h>", 'console/screen.cpp:2: console may not include "game/state.h" (game)'),
            ("game/field.cpp", '#  include "platform/headless.h"', 'game/field.cpp:2: game may not include "platform/headless.h"'),
        ]
        for file, include, message in cases:
            with self.subTest(file=file, include=include):
                tree = dict(GOOD_TREE)
                tree[file] = tree[file] + include + "\n"
                status, out, err = run_checker(tree)
                self.assertEqual(status, 1, out + err)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn(message, out)
                self.assertIn("include check: 1 forbidden of", err)

    def test_an_include_relative_to_the_file_fails_even_where_the_layer_allows_it(self):
        # The compiler finds these beside the file, past the include folders it was given.
        cases = [
            ("platform/headless.h", '#include "../game/state.h"',
             'platform/headless.h:2: "../game/state.h" is game/state.h: write includes from the repository root'),
            ("game/field.cpp", '#include "state.h"',
             'game/field.cpp:2: "state.h" is game/state.h: write includes from the repository root'),
        ]
        for file, include, message in cases:
            with self.subTest(include=include):
                tree = dict(GOOD_TREE)
                tree[file] = tree[file] + include + "\n"
                status, out, _ = run_checker(tree)
                self.assertEqual((status, out.strip()), (1, message))

    def test_a_file_in_no_layer_fails(self):
        status, out, _ = run_checker({**GOOD_TREE, "extras/thing.cpp": '#include "console/screen.h"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(out, "extras/thing.cpp: in no layer: add its folder to LAYERS in tools/check_layers.py\n")

    def test_every_problem_is_listed(self):
        tree = dict(GOOD_TREE)
        tree["console/screen.cpp"] += '#include "game/state.h"\n#include "main/program.h"\n'
        tree["game/field.cpp"] += '#include "platform/headless.h"\n'
        status, out, err = run_checker(tree)
        self.assertEqual(status, 1)
        self.assertEqual([line.split(":")[0] + ":" + line.split(":")[1] for line in out.splitlines()],
                         ["console/screen.cpp:2", "console/screen.cpp:3", "game/field.cpp:2"])
        self.assertIn("include check: 3 forbidden of", err)

    def test_a_tree_without_cpp_files_fails(self):
        status, _, err = run_checker({"README.md": "nothing\n"})
        self.assertEqual(status, 1)
        self.assertIn("no C++ files", err)


if __name__ == "__main__":
    unittest.main()
