#!/usr/bin/env python3
"""Prints the unittest cases of a test script, one `Class.test_name` a line, in the order the
classes are written: what `script.py Class.test_name` runs, so that CMake registers one CTest case
for each without a list kept by hand (tests/e2e/CMakeLists.txt, tests/web/CMakeLists.txt).

Usage: list_cases.py SCRIPT   (status 1 for a script with no case)

The script is imported, not run: its `if __name__ == "__main__"` part, which reads the command
line, stays out. Cases made at import time (a loop of setattr over a table) are listed like the
others; a class imported from another script is that script's, and is not listed again here.
"""
import importlib.util
import inspect
import pathlib
import sys
import unittest


def cases(script):
    path = pathlib.Path(script).resolve()
    sys.path.insert(0, str(path.parent))  # the script's own helpers, as when it is run
    found = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[path.stem] = module  # so that a script importing this one gets this module
    found.loader.exec_module(module)
    loader = unittest.TestLoader()
    classes = [value for value in vars(module).values()  # in the order they are written
               if inspect.isclass(value) and issubclass(value, unittest.TestCase) and value.__module__ == path.stem]
    return [f"{cls.__name__}.{name}" for cls in classes for name in loader.getTestCaseNames(cls)]


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: list_cases.py SCRIPT")
    found = cases(sys.argv[1])
    if not found:
        sys.exit(f"{sys.argv[1]}: no unittest case")
    print("\n".join(found))
