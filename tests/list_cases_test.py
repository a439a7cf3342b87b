#!/usr/bin/env python3
"""The cases tests/list_cases.py finds in a script are exactly those `script.py Class.test` runs:
the tests written out and those made by a loop, the ones a class inherits, none of a class the
script imports from another, and a script that cannot be imported or holds no case is a failure.

Usage: list_cases_test.py [unittest names...]
"""
import pathlib
import subprocess
import sys
import tempfile
import textwrap
import unittest

LISTER = pathlib.Path(__file__).resolve().parent / "list_cases.py"

# A helper module beside the scripts, as tests/e2e/tmux_game.py is: its TestCase is a base only.
HELPER = """
import unittest

class Base(unittest.TestCase):
    def helper(self):
        pass

class Shared(unittest.TestCase):
    def test_of_the_helper(self):
        pass
"""

CASES = [
    ("written out, in the order of the classes",
     """
     import unittest
     class Second(unittest.TestCase):
         def test_b(self): pass
         def test_a(self): pass
     class First(unittest.TestCase):
         def test_c(self): pass
     """,
     ["Second.test_a", "Second.test_b", "First.test_c"]),
    ("made by a loop over a table",
     """
     import unittest
     class Signals(unittest.TestCase):
         def ends(self, name): pass
     for _name in ("hup", "term"):
         setattr(Signals, f"test_sig{_name}", lambda self, n=_name: self.ends(n))
     """,
     ["Signals.test_sighup", "Signals.test_sigterm"]),
    ("inherited from a base of the script and of a helper",
     """
     import unittest
     from helper import Base
     class Common(Base):
         def test_common(self): pass
     class Special(Common):
         def test_special(self): pass
     """,
     ["Common.test_common", "Special.test_common", "Special.test_special"]),
    ("a class imported from another script is not this script's",
     """
     import unittest
     from helper import Shared
     class Own(unittest.TestCase):
         def test_own(self): pass
     """,
     ["Own.test_own"]),
    ("the main part that reads the command line stays out",
     """
     import sys, unittest
     class Plain(unittest.TestCase):
         def test_plain(self): pass
     if __name__ == "__main__":
         sys.exit(3)
     """,
     ["Plain.test_plain"]),
]

FAILURES = [
    ("an import that fails", "import unittest\nimport no_such_module_of_the_tests\n", "no_such_module_of_the_tests"),
    ("a syntax error", "import unittest\nclass Broken(unittest.TestCase)\n", "SyntaxError"),
    ("no case at all", "import unittest\nclass Empty(unittest.TestCase):\n    def helper(self): pass\n",
     "no unittest case"),
]


class ListCases(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-list-cases-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", str(self.folder)])
        (self.folder / "helper.py").write_text(HELPER)

    def listed(self, source):
        script = self.folder / "some_test.py"
        script.write_text(textwrap.dedent(source))
        return subprocess.run([sys.executable, str(LISTER), str(script)], capture_output=True, text=True,
                              timeout=30)

    def test_the_cases_of_each_script(self):
        for name, source, expected in CASES:
            with self.subTest(name):
                result = self.listed(source)
                self.assertEqual((result.returncode, result.stdout.split()), (0, expected), result.stderr)

    def test_a_script_that_cannot_be_listed_fails(self):
        for name, source, said in FAILURES:
            with self.subTest(name):
                result = self.listed(source)
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, "")
                self.assertIn(said, result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
