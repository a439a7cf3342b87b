#!/usr/bin/env python3
"""Regenerates the code page 437 table in console/cp437.cpp from a two-column TSV (code, U+XXXX).

Usage: tools/gen_cp437.py [path/to/cp437-unicode.tsv]   (default: data/cp437-unicode.tsv)
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
tsv = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "data" / "cp437-unicode.tsv"
codes = {}
for line in tsv.read_text().splitlines()[1:]:
    code, uni = line.split("\t")
    codes[int(code)] = int(uni[2:], 16)
assert sorted(codes) == list(range(256)), "the table must hold every code 0-255"

rows = []
for base in range(0, 256, 8):
    rows.append("    " + ", ".join(f"U'\\x{codes[c]:04X}'" for c in range(base, base + 8)) + ",")
table = "\n".join(rows)

target = root / "console" / "cp437.cpp"
text = target.read_text()
new = re.sub(r"(// BEGIN GENERATED TABLE\n).*?(    // END GENERATED TABLE)",
             lambda m: m.group(1) + table + "\n" + m.group(2), text, flags=re.S)
target.write_text(new)
print(f"wrote {target}")
