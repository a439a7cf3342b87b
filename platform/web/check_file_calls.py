#!/usr/bin/env python3
"""Fails when the web page's program calls files through the C library:

  check_file_calls.py ZIGZO.JS

The page is linked without Emscripten's file system (-sFILESYSTEM=0, platform/web/page.cmake): its
files are the program's own, in memory. A file call of the C library's (an fopen, an opendir, a
getcwd) would still link, to a system call that does nothing and answers 0: a file opened, read and
written without a byte. emcc's script, before it is minified, names each system call the wasm imports;
only the writes and closes of the standard streams, which print, may be among them.
"""
import re
import sys

ALLOWED = {"fd_write", "fd_close", "fd_fdstat_get"}


def main():
    if len(sys.argv) != 2:
        print("usage: check_file_calls.py ZIGZO.JS", file=sys.stderr)
        sys.exit(2)
    script = open(sys.argv[1], encoding="utf-8").read()
    calls = set(re.findall(r"\b_*(__syscall_\w+|fd_\w+)\b", script)) - ALLOWED
    if calls:
        print(f"{sys.argv[1]}: the program calls files through the C library, which has no file system "
              f"in the page: {', '.join(sorted(calls))}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
