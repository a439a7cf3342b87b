#!/usr/bin/env python3
"""Puts the web page's folder together: everything a static web server needs, nothing else.

  assemble_page.py --program DIR --fallback DIR --sources DIR --icons DIR --font PSF --licence FILE --gpl FILE
                   --version VERSION --out DIR

The folder it writes (OUT, replaced whole):
  index.html, sw.js, manifest.webmanifest     the page, its service worker and its app manifest
  LICENSE.txt, FONT-NOTICE.txt, GPL-2.txt     the game's MIT licence, the font's notice and licence
  default8x16.psf                             the font itself, as the notice says
  v/BUILD/                                    the page's script and style and its two programs:
                                              zigzo.js and zigzo.wasm (from --program), and
                                              zigzo-asyncify.js and .wasm (from --fallback), each
                                              with its player of shared links beside it
                                              (zigzo-replay.*, zigzo-asyncify-replay.*); the
                                              icons icon-192.png and icon-512.png, drawn from the
                                              game's screen
BUILD is made from the content of every file, so a file under v/ never changes under its name: a
server may keep them for ever, and a new build is a new folder. index.html points into v/BUILD/, and
so do the manifest's icons (the page's icon and the manifest's are one file, kept as the others of
v/ are: fetched once, for the page's icon, the browser's look at the manifest and the worker's cache), and
sw.js caches exactly this build's files (of the programs, the one the page runs and its player of
shared links) under a cache of
that name. Beside each file that packs well
lie its .br (brotli) and .gz (gzip) forms, for a server that sends them as they are. page.js goes
out minified (Debian's uglifyjs: local names shortened, nothing global renamed): 3.8 KB brotli as
written, 2.1 minified; page.css without its comments.
"""
import argparse
import base64
import gzip
import hashlib
import json
import pathlib
import re
import shutil
import subprocess
import sys

# The page's two programs (page.js loads one): the default, which the browser suspends itself while
# the game waits, and the fallback, which waits through Asyncify (from the --fallback folder). Each
# has its player of shared links beside it (NAME-replay), loaded in its place for a #replay= link.
PROGRAMS = ["zigzo", "zigzo-asyncify"]
PROGRAM_FILES = {program: [program + kind + suffix for kind in ("", "-replay") for suffix in (".js", ".wasm")]
                 for program in PROGRAMS}
VERSIONED = ["page.js", "page.css"] + [name for program in PROGRAMS for name in PROGRAM_FILES[program]]
# The icons' sizes (index.html names the first as the page's icon, the manifest both).
ICON_SIZES = [192, 512]
# What packs: text and the program; the PNG icons are compressed already.
PACKED = (".html", ".js", ".css", ".wasm", ".txt", ".webmanifest", ".psf")


def fail(message):
    print(f"assemble_page: {message}", file=sys.stderr)
    sys.exit(1)


def read(path):
    try:
        return pathlib.Path(path).read_bytes()
    except OSError as error:
        fail(f"{path}: {error.strerror}")


def brotli(data):
    brotli_tool = shutil.which("brotli")
    if not brotli_tool:
        fail("brotli is missing: install Debian's brotli package (tools/setup.sh web)")
    return subprocess.run([brotli_tool, "-q", "11", "-c"], input=data, capture_output=True, check=True).stdout


def minified(script):
    """The script with its local names shortened and its code compressed; its global names (what
    other scripts and the page's tests name) stay."""
    uglify = shutil.which("uglifyjs")
    if not uglify:
        fail("uglifyjs is missing: install Debian's uglifyjs package (tools/setup.sh web)")
    return subprocess.run([uglify, "--compress", "--mangle"], input=script, capture_output=True, check=True).stdout


def css_without_comments(style):
    """The style sheet without its comments and the lines' indents (no string in it spans lines)."""
    text = re.sub(r"/\*.*?\*/", "", style.decode("utf-8"), flags=re.S)
    return "".join(line.strip() + "\n" for line in text.splitlines() if line.strip()).encode("utf-8")


def page_html(source, build):
    """index.html with its script and style, its icon, and the program its inline script preloads,
    taken from v/BUILD/."""
    text = source.decode("utf-8")
    for name in ("page.js", "page.css"):
        if len(re.findall(rf'(?:src|href)="{re.escape(name)}"', text)) != 1:
            fail("index.html must load page.js and page.css, once each")
    text = re.sub(r'(src|href)="(page\.js|page\.css|icon-192\.png)"',
                  lambda m: f'{m[1]}="v/{build}/{m[2]}"', text)
    # The inline script preloads the program from the build's folder.
    text = text.replace("@BUILD_FOLDER@", f"v/{build}/")
    # The one inline script (the folder's address given its slash) is allowed by its hash alone.
    inline = re.findall(r"<script>(.*?)</script>", text, flags=re.S)
    if len(inline) > 1:
        fail("index.html may hold one inline script at most")
    if inline:
        digest = base64.b64encode(hashlib.sha256(inline[0].encode("utf-8")).digest()).decode()
        text, count = re.subn(r"script-src 'self'", f"script-src 'self' 'sha256-{digest}'", text, count=1)
        if count != 1:
            fail("index.html's policy has no script-src 'self' to allow its inline script in")
    return text.encode("utf-8")


def manifest(source, build):
    """The app's manifest with its icons taken from v/BUILD/, as index.html takes its own."""
    text = source.decode("utf-8")
    named = re.findall(r'"src":\s*"([^"]*)"', text)
    if sorted(named) != sorted(f"icon-{size}.png" for size in ICON_SIZES):
        fail(f"manifest.webmanifest must name the icons {ICON_SIZES} once each, by their own names")
    return re.sub(r'("src":\s*")(icon-\d+\.png")', lambda m: f"{m[1]}v/{build}/{m[2]}", text).encode("utf-8")


def worker(source, build, files, programs):
    head = (f"// Made by the build: this build's name, every file of it but the programs, and each program's.\n"
            f"const BUILD = {json.dumps(build)};\nconst FILES = {json.dumps(files)};\n"
            f"const PROGRAMS = {json.dumps(programs)};\n")
    return head.encode("utf-8") + source


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "fallback", "sources", "icons", "font", "licence", "gpl", "version", "out"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    program, sources, icons = map(pathlib.Path, (args.program, args.sources, args.icons))

    fallback = pathlib.Path(args.fallback)
    versioned = {name: read((program if name in PROGRAM_FILES["zigzo"] else fallback if name.startswith("zigzo-")
                             else sources) / name) for name in VERSIONED}
    top = {
        "manifest.webmanifest": read(sources / "manifest.webmanifest"),
        "LICENSE.txt": read(args.licence),
        "FONT-NOTICE.txt": read(sources / "FONT-NOTICE.txt"),
        "GPL-2.txt": read(args.gpl),
        "default8x16.psf": read(args.font),
    }
    for size in ICON_SIZES:
        versioned[f"icon-{size}.png"] = read(icons / f"zigzo-{size}.png")
    versioned["page.js"] = minified(versioned["page.js"])
    versioned["page.css"] = css_without_comments(versioned["page.css"])
    html, sw = read(sources / "index.html"), read(sources / "sw.js")
    # The page names the game's version.
    html = html.replace(b"@PROJECT_VERSION@", args.version.encode())
    digest = hashlib.sha256()
    for name, data in sorted({**versioned, **top, "index.html": html, "sw.js": sw}.items()):
        digest.update(name.encode() + b"\0" + hashlib.sha256(data).digest())
    build = digest.hexdigest()[:16]

    files = {f"v/{build}/{name}": data for name, data in versioned.items()}
    files.update(top)
    files["index.html"] = page_html(html, build)
    files["manifest.webmanifest"] = manifest(top["manifest.webmanifest"], build)
    # The worker caches the page under its folder's address ("./"), not index.html's.
    programs = {program: [f"v/{build}/{name}" for name in PROGRAM_FILES[program]] for program in PROGRAMS}
    shared = sorted(name for name in files if name != "index.html" and not any(name in p for p in programs.values()))
    files["sw.js"] = worker(sw, build, ["./"] + shared, programs)

    out = pathlib.Path(args.out)
    fresh = out.with_name(out.name + ".new")
    shutil.rmtree(fresh, ignore_errors=True)
    for name, data in files.items():
        path = fresh / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        if name.endswith(PACKED):
            for suffix, packed in ((".gz", gzip.compress(data, 9, mtime=0)), (".br", brotli(data))):
                if len(packed) < len(data):
                    (fresh / (name + suffix)).write_bytes(packed)
    shutil.rmtree(out, ignore_errors=True)
    fresh.rename(out)


if __name__ == "__main__":
    main()
