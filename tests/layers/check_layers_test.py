#!/usr/bin/env python3
"""Tests of tools/check_layers.py: a small tree layered one way passes, each include planted against the
layers fails the check, naming the file, the line and the header; and a copy of this repository
passes until an upward include is planted in it.

Usage: check_layers_test.py [unittest arguments]
"""
import importlib.util
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parent.parent.parent
CHECKER = REPOSITORY / "tools" / "check_layers.py"

# A tree with a file or two in every layer, each including what its layer may.
GOOD_TREE = {
    "console/screen.h": '#include "console/cells.h"\n#include <string>\n',
    "console/cells.h": "#pragma once\n",
    "console/screen.cpp": '#include "console/screen.h"\n',
    "platform/headless.h": '#include "console/screen.h"\n',
    "platform/clock.h": '#include "console/cells.h"\n',
    "platform/raster/raster.h": '#include "console/cells.h"\n',
    "platform/terminal/renderer.cpp": '#include "platform/clock.h"\n#include <termios.h>\n',
    "platform/window/window.h": '#include "platform/clock.h"\n#include "platform/raster/raster.h"\n',
    "platform/web/web.cpp": '#include "platform/raster/raster.h"\n',
    "game/state.h": '#include "console/screen.h"\n',
    "game/field.cpp": '#include "game/state.h"\n',
    "screens/title.h": '#include "console/screen.h"\n#include "game/state.h"\n',
    "screens/title.cpp": '#include "screens/title.h"\n',
    "levels/levels.h": '#include "game/state.h"\n#include "screens/title.h"\n',
    "scores/high_scores.h": '#include "game/state.h"\n',
    "scores/high_scores.cpp": '#include "scores/high_scores.h"\n',
    "main/loop.h": '#include "game/state.h"\n',
    "main/loop.cpp": '#include "main/loop.h"\n#include "levels/levels.h"\n#include "scores/high_scores.h"\n'
                     '#include "screens/title.h"\n',
    "main/program.cpp": '#include "main/loop.h"\n#include "platform/headless.h"\n',
    "main/program.h": "#pragma once\n",
    "tools/snapshot/snapshot.cpp": '#include "main/program.h"\n#include "platform/headless.h"\n',
    # Tests and their helpers may include anything: the console's test plays on the headless backend.
    "console/screen_test.cpp": '#include "platform/headless.h"\n#include "testing/fixture.h"\n',
    "testing/fixture.h": '#include "game/state.h"\n#include "platform/headless.h"\n',
    "bench/game_bench.cpp": '#include "main/program.h"\n',
    # Not C++: never read.
    "README.md": '#include "main/loop.h"\n',
    # Build trees and hidden folders are not the source.
    "build/dev/generated.cpp": '#include "main/program.h"\n',
    # A build tree anywhere else (the package build's obj/) is known by CMake's cache in it.
    "obj/CMakeCache.txt": "",
    "obj/console/screen.h": '#include "main/program.h"\n',
    ".git/hooks/x.h": '#include "main/program.h"\n',
}


def write_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_checker_on(root):
    result = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout, result.stderr


def run_checker(files):
    with tempfile.TemporaryDirectory() as folder:
        write_tree(pathlib.Path(folder), files)
        return run_checker_on(folder)


def planted(file, include):
    tree = dict(GOOD_TREE)
    tree[file] = tree[file] + include + "\n"
    return tree


class CheckLayers(unittest.TestCase):
    def test_a_tree_layered_one_way_passes(self):
        status, out, err = run_checker(GOOD_TREE)
        self.assertEqual((status, out, err), (0, "include check: 32 includes in 24 files, every one down the layers\n", ""))

    def test_each_upward_include_fails_with_its_file_line_and_header(self):
        # (file, what it includes, the line the checker must print)
        cases = [
            ("console/screen.cpp", '#include "game/state.h"', 'console/screen.cpp:2: console may not include "game/state.h" (game); console includes only nothing else'),
            ("console/screen.cpp", '#include "platform/headless.h"', 'console/screen.cpp:2: console may not include "platform/headless.h" (platform)'),
            ("platform/terminal/renderer.cpp", '#include "game/state.h"', 'renderer.cpp:3: platform/terminal may not include "game/state.h" (game)'),
            ("platform/headless.h", '#include "levels/levels.h"', 'platform/headless.h:2: platform may not include "levels/levels.h" (levels)'),
            ("platform/headless.h", '#include "scores/high_scores.h"', 'platform may not include "scores/high_scores.h" (scores)'),
            ("platform/headless.h", '#include "screens/title.h"', 'platform may not include "screens/title.h" (screens)'),
            ("platform/headless.h", '#include "main/program.h"', 'platform may not include "main/program.h" (main)'),
            # The backends stand side by side, each on the console and what it names.
            ("platform/headless.h", '#include "platform/raster/raster.h"', 'platform may not include "platform/raster/raster.h" (platform/raster)'),
            ("platform/terminal/renderer.cpp", '#include "platform/window/window.h"', 'platform/terminal may not include "platform/window/window.h" (platform/window)'),
            ("platform/web/web.cpp", '#include "platform/clock.h"', 'platform/web/web.cpp:2: platform/web may not include "platform/clock.h" (platform); platform/web includes only console, platform/raster'),
            ("game/field.cpp", '#include "platform/headless.h"', 'game/field.cpp:2: game may not include "platform/headless.h" (platform)'),
            ("game/state.h", '#include "levels/levels.h"', 'game/state.h:2: game may not include "levels/levels.h" (levels)'),
            ("game/field.cpp", '#include "main/loop.h"', 'game/field.cpp:2: game may not include "main/loop.h" (main)'),
            ("levels/levels.h", '#include "main/loop.h"', 'levels/levels.h:3: levels may not include "main/loop.h" (main)'),
            # The middle floors: the levels stand on the screens; the scores and the screens on neither.
            ("scores/high_scores.cpp", '#include "levels/levels.h"', 'scores/high_scores.cpp:2: scores may not include "levels/levels.h" (levels); scores includes only console, game'),
            ("scores/high_scores.h", '#include "screens/title.h"', 'scores/high_scores.h:2: scores may not include "screens/title.h" (screens)'),
            ("screens/title.cpp", '#include "scores/high_scores.h"', 'screens/title.cpp:2: screens may not include "scores/high_scores.h" (scores); screens includes only console, game'),
            ("screens/title.h", '#include "levels/levels.h"', 'screens/title.h:3: screens may not include "levels/levels.h" (levels)'),
            ("screens/title.h", '#include "platform/headless.h"', 'screens/title.h:3: screens may not include "platform/headless.h" (platform)'),
            ("scores/high_scores.h", '#include "main/program.h"', 'scores may not include "main/program.h" (main)'),
            ("main/program.cpp", '#include "testing/fixture.h"', 'main/program.cpp:3: main may not include "testing/fixture.h" (tests)'),
            ("tools/snapshot/snapshot.cpp", '#include "testing/fixture.h"', 'tools may not include "testing/fixture.h" (tests)'),
            # The same in angle brackets, and with spaces after the hash.
            ("console/screen.cpp", "#include <game/state.h>", 'console/screen.cpp:2: console may not include "game/state.h" (game)'),
            ("game/field.cpp", '#  include "platform/headless.h"', 'game/field.cpp:2: game may not include "platform/headless.h"'),
        ]
        for file, include, message in cases:
            with self.subTest(file=file, include=include):
                status, out, err = run_checker(planted(file, include))
                self.assertEqual(status, 1, out + err)
                self.assertEqual(len(out.splitlines()), 1, out)
                self.assertIn(message, out)
                self.assertIn("include check: 1 forbidden of", err)

    def test_an_include_relative_to_the_file_fails_even_where_the_layer_allows_it(self):
        # The compiler finds these beside the file, past the include root.
        cases = [
            ("platform/headless.h", '#include "../game/state.h"',
             'platform/headless.h:2: "../game/state.h" is game/state.h: write includes from the repository root'),
            ("game/field.cpp", '#include "state.h"',
             'game/field.cpp:2: "state.h" is game/state.h: write includes from the repository root'),
        ]
        for file, include, message in cases:
            with self.subTest(include=include):
                status, out, _ = run_checker(planted(file, include))
                self.assertEqual((status, out.strip()), (1, message))

    def test_a_file_in_no_layer_fails(self):
        status, out, _ = run_checker({**GOOD_TREE, "extras/thing.cpp": '#include "console/screen.h"\n'})
        self.assertEqual(status, 1)
        self.assertEqual(out, "extras/thing.cpp: in no layer: add its folder to MAY_INCLUDE in tools/check_layers.py\n")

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


class ThisRepository(unittest.TestCase):
    """The real table on the real files: a copy of this repository's C++ passes, and an include planted
    in it against the layers fails."""

    @classmethod
    def setUpClass(cls):
        found = importlib.util.spec_from_file_location("check_layers", CHECKER)
        checker = importlib.util.module_from_spec(found)
        found.loader.exec_module(checker)
        cls.folder = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.folder.name)
        cls.names = list(checker.sources(REPOSITORY))
        for name in cls.names:
            (cls.root / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(REPOSITORY / name, cls.root / name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_the_copy_passes(self):
        status, out, err = run_checker_on(self.root)
        self.assertEqual(status, 0, out + err)

    def test_an_upward_include_planted_in_it_fails(self):
        cases = [
            ("scores/high_scores.cpp", "levels/levels.h", 'scores may not include "levels/levels.h" (levels)'),
            ("screens/title.cpp", "scores/high_scores.h", 'screens may not include "scores/high_scores.h" (scores)'),
            ("game/field.cpp", "main/loop.h", 'game may not include "main/loop.h" (main)'),
            ("levels/levels.cpp", "main/program.h", 'levels may not include "main/program.h" (main)'),
            ("platform/terminal/terminal_platform.cpp", "game/state.h", 'platform/terminal may not include "game/state.h" (game)'),
        ]
        for file, header, message in cases:
            with self.subTest(file=file, header=header):
                path = self.root / file
                self.assertIn(file, self.names)
                original = path.read_text()
                try:
                    path.write_text(original + f'#include "{header}"\n')
                    status, out, _ = run_checker_on(self.root)
                finally:
                    path.write_text(original)
                self.assertEqual(status, 1)
                self.assertEqual(out.count("\n"), 1, out)
                self.assertIn(f"{file}:", out)
                self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()
