#!/usr/bin/env python3
"""Writes a C++ source that holds files as byte arrays, for the web page's program to carry them
inside its wasm (no packed data file to fetch, no file packager in its script):

  embed_files.py OUT.cpp NAME=FILE...

Each NAME becomes `std::span<const std::uint8_t> NAME()` in namespace zigzo::web::packed (declared
in main/web_packed.h). The output is written only when it changes, so that the program is linked
again only when a file does.
"""
import pathlib
import sys


def main():
    if len(sys.argv) < 3:
        print("usage: embed_files.py OUT.cpp NAME=FILE...", file=sys.stderr)
        sys.exit(2)
    out = pathlib.Path(sys.argv[1])
    parts = ["// Made by platform/web/embed_files.py at build time: do not edit.",
             '#include "main/web_packed.h"', "", "namespace zigzo::web::packed {", ""]
    for item in sys.argv[2:]:
        name, _, path = item.partition("=")
        try:
            data = pathlib.Path(path).read_bytes()
        except OSError as error:
            print(f"embed_files: {path}: {error.strerror}", file=sys.stderr)
            sys.exit(1)
        rows = [", ".join(str(b) for b in data[i:i + 32]) for i in range(0, len(data), 32)]
        parts.append(f"static const std::uint8_t {name}Bytes[] = {{")
        parts.extend(f"    {row}," for row in rows)
        parts.append("};")
        parts.append(f"std::span<const std::uint8_t> {name}() {{ return {{{name}Bytes, sizeof {name}Bytes}}; }}")
        parts.append("")
    parts.append("} // namespace zigzo::web::packed")
    text = "\n".join(parts) + "\n"
    if not out.exists() or out.read_text() != text:
        out.parent.mkdir(parents=True, exist_ok=True)
        out.write_text(text)


if __name__ == "__main__":
    main()
