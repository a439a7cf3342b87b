"""Drives the real zigzo-window in an X server of its own (Xvfb), as a player at a desktop would.

XServer starts Xvfb on a free display (-displayfd) with no window manager. WindowGame runs the game
there in a fresh folder (with a copy of the score file), finds its window with xdotool, sends keys
through xdotool (the XTest extension, as a keyboard would) and takes screenshots with `xwd -root`.
read_screen() turns the pixels of the window back into the 25 rows of cells, checking every pixel
of every cell against the PC font from /usr/share/consolefonts: a cell whose pixels are not exactly
one glyph of the font in one colour on black fails.

WestonServer runs weston, the Wayland compositor, on an XServer of its own (its X11 backend), and
WindowGame plays the game there alone, through SDL's Wayland driver: its window is found on weston's
one-colour desktop and read back the same way, the keys typed into weston's X window.

Python 3 standard library only; the tools come from Debian's xvfb, xdotool, x11-apps and x11-utils
(and openbox for the tests under a window manager, weston for those on Wayland).
"""
import array
import ctypes
import ctypes.util
import gzip
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

FONT_PATH = "/usr/share/consolefonts/default8x16.psf.gz"
TOOLS = ("Xvfb", "xdotool", "xwd", "xwininfo")
WM_TOOLS = ("openbox", "xprop")  # the tests under a window manager skip without them
FRAME_WIDTH, FRAME_HEIGHT = 640, 400
ROWS, COLUMNS = 25, 40
VGA = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
       0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
COLOUR_OF_RGB = {((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255): n for n, rgb in enumerate(VGA)}


def missing_tools():
    """The tools (and the font) this needs that the machine lacks."""
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if not os.path.exists(FONT_PATH):
        missing.append(FONT_PATH)
    return missing



def script_arguments(also_missing=()):
    """The start of an end-to-end script of the window: skips (77) when a tool is missing (the X
    tools, or what the script adds), gives whatever runs the game a window settings folder of its
    own for the run, and returns the program, the score file and unittest's own arguments."""
    missing = missing_tools() + list(also_missing)
    if missing:
        print(f"skipped: {', '.join(missing)} missing (tools/setup.sh --test installs them)")
        sys.exit(77)
    config = tempfile.mkdtemp(prefix="zigzo-window-config-")
    os.environ["XDG_CONFIG_HOME"] = config
    import atexit
    atexit.register(shutil.rmtree, config, True)
    return sys.argv[1], sys.argv[2], [sys.argv[0], "-v", *sys.argv[3:]]

def load_font(path=FONT_PATH):
    """The 256 glyphs of a PSF1 8 x 16 font: 16 row bytes each, bit 7 the leftmost pixel."""
    data = gzip.decompress(pathlib.Path(path).read_bytes())
    if data[:2] != b"\x36\x04" or data[3] != 16:
        raise ValueError(f"{path} is not a PSF1 font of 8 x 16 glyphs")
    return [data[4 + 16 * code:4 + 16 * (code + 1)] for code in range(256)]


class Image:
    """An XWD screenshot of a TrueColor screen of 32-bit pixels."""

    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, _format, _depth, self.width, self.height, _xoffset, byte_order,
         _unit, _bit_order, _pad, bits_per_pixel, self.bytes_per_line, _visual, red_mask, green_mask,
         blue_mask, _bits_per_rgb, _entries, colours) = fields[:20]
        if version != 7 or bits_per_pixel not in (24, 32):
            raise ValueError(f"unexpected XWD image: version {version}, {bits_per_pixel} bits per pixel")
        self.bytes_per_pixel = bits_per_pixel // 8
        self.masks = (red_mask, green_mask, blue_mask)
        self.msb_first = byte_order == 1
        self.swap = self.msb_first != (sys.byteorder == "big")
        self.pixels = memoryview(data)[header_size + 12 * colours:]

    def row(self, y, x, width):
        """The raw pixel values of `width` pixels of row y from x."""
        size = self.bytes_per_pixel
        start = y * self.bytes_per_line + size * x
        data = self.pixels[start:start + size * width]
        if size == 3:  # packed: spread to 4 bytes a pixel, the spare byte on the side of the high bits
            wide = bytearray(4 * width)
            for i in range(3):
                wide[(i if not self.msb_first else i + 1)::4] = data[i::3]
            data = wide
        values = array.array("I")
        values.frombytes(data)
        if self.swap:
            values.byteswap()
        return values

    def rgb(self, value):
        return tuple((value & mask) >> ((mask & -mask).bit_length() - 1) for mask in self.masks)


def frame_area(width, height, frame_width=FRAME_WIDTH):
    """Where the game draws its 640 x 400 frame (720 x 400 with 9-dot cells) in a window of this
    size, square pixels: whole factors, centred in the window as it is."""
    k = min(width // frame_width, height // FRAME_HEIGHT)
    if k < 1:
        raise ValueError(f"a window of {width} x {height} is smaller than the frame")
    return (width - frame_width * k) // 2, (height - FRAME_HEIGHT * k) // 2, k


class Screen:
    """The 25 rows of 40 cells read back from the pixels: codes, foreground colours (None for a cell
    without ink), the cells that matched no glyph as (row, column, why), and the text cursor's cell
    when it showed."""

    def __init__(self, codes, colours, bad, cursor):
        self.codes, self.colours, self.bad, self.cursor = codes, colours, bad, cursor

    def row(self, row):
        """Row `row` (from 1) as text: ASCII as itself, other codes as '?', trailing blanks dropped."""
        return "".join(chr(c) if 32 <= c < 127 else "?" for c in self.codes[row - 1]).rstrip()

    def text(self):
        return "\n".join(self.row(r) for r in range(1, ROWS + 1))

    def colour_at(self, row, column):
        return self.colours[row - 1][column - 1]


def read_screen(image, left, top, k, font, glyph_codes, cell_dots=8):
    """Decodes the frame whose top-left pixel is (left, top), each frame pixel k x k screen pixels,
    in cells of `cell_dots` (8, or 9: the 9th dot, the 8th repeated or blank, is not read)."""
    rows = [image.row(top + y, left, COLUMNS * cell_dots * 2 * k) for y in range(FRAME_HEIGHT * k)]
    colour_of = {}  # pixel value -> VGA colour number, or None for a colour not in the palette
    for values in rows:
        for value in set(values) - colour_of.keys():
            colour_of[value] = COLOUR_OF_RGB.get(image.rgb(value))
    codes, colours, bad, cursor = [], [], [], None
    for row in range(ROWS):
        code_row, colour_row = [], []
        for column in range(COLUMNS):
            x0, y0 = column * cell_dots * 2 * k, row * 16 * k
            ink, glyph, problem = None, [], None
            for y in range(16):
                bits = 0
                for x in range(8):
                    # A font pixel is 2k x k screen pixels, all of one colour.
                    block = {rows[y0 + y * k + dy][x0 + 2 * x * k + dx] for dx in range(2 * k) for dy in range(k)}
                    if len(block) != 1:
                        problem = problem or f"font pixel {x},{y} is not one colour"
                    value = next(iter(block))
                    if colour_of[value] == 0:
                        continue
                    if ink is None:
                        ink = value
                    elif value != ink:
                        problem = problem or "two ink colours"
                    bits |= 0x80 >> x
                glyph.append(bits)
            code = glyph_codes.get(bytes(glyph))
            if code is None and glyph[13:15] == [0xFF, 0xFF]:
                # The text cursor: scan lines 13 and 14 of the cell in its colour, over its glyph.
                code = glyph_codes.get(("cursor", bytes(glyph[:13] + glyph[15:])))
                if code is not None:
                    cursor = (row + 1, column + 1)
            colour = colour_of[ink] if ink is not None else None
            if code is None:
                problem = problem or "no glyph of the font"
            if ink is not None and colour is None:
                problem = problem or f"{image.rgb(ink)} is no VGA colour"
            if problem:
                bad.append((row + 1, column + 1, problem))
            code_row.append(code if code is not None else -1)
            colour_row.append(colour)
        codes.append(code_row)
        colours.append(colour_row)
    return Screen(codes, colours, bad, cursor)


def glyph_codes_of(font):
    """Glyph bitmap -> code, and ("cursor", its rows but 13 and 14) -> code for a cell under the cursor;
    where glyphs look alike, printable ASCII wins, then the lowest code."""
    codes = {}
    for code in list(range(32, 127)) + list(range(0, 32)) + list(range(127, 256)):
        codes.setdefault(bytes(font[code]), code)
        codes.setdefault(("cursor", bytes(font[code][:13] + font[code][15:])), code)
    return codes


def read_png(path):
    """The width, height and R, G, B, A bytes of a PNG of 8-bit RGBA rows, each unfiltered (filter
    type 0), as the build's PNG writer makes them."""
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG file")
    at, packed, width, height = 8, b"", 0, 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if (depth, colour) != (8, 6):
                raise ValueError(f"{path} is not 8-bit RGBA")
        elif kind == b"IDAT":
            packed += body
        at += 12 + length
    raw = zlib.decompress(packed)
    stride = 1 + 4 * width
    if any(raw[y * stride] != 0 for y in range(height)):
        raise ValueError(f"{path} has filtered rows")
    return width, height, b"".join(raw[y * stride + 1:(y + 1) * stride] for y in range(height))


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong))]


def pointer_shown(display):
    """Whether the pointer on this display shows anything: the XFixes extension's image of the
    cursor as it is now (all transparent when a program hides it). None without libXfixes."""
    try:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
    except OSError:
        return None
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesQueryVersion.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f"cannot open display {display}")
    try:
        major, minor = ctypes.c_int(4), ctypes.c_int(0)
        xfixes.XFixesQueryVersion(connection, ctypes.byref(major), ctypes.byref(minor))
        image = xfixes.XFixesGetCursorImage(connection)
        if not image:
            raise AssertionError("XFixesGetCursorImage failed")
        count = image.contents.width * image.contents.height
        shown = any(image.contents.pixels[i] >> 24 for i in range(count))
        x11.XFree(image)
        return shown
    finally:
        x11.XCloseDisplay(connection)


def stop(process):
    """Ends `process` if it still runs: asked first, killed after 5 s."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class XServer:
    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                byte = pipe.read(1)
                if not byte:
                    self.close()
                    raise RuntimeError("Xvfb did not start")
                number += byte
        self.display = ":" + number.decode().strip()
        self.env = {**os.environ, "DISPLAY": self.display, "SDL_VIDEODRIVER": "x11"}
        self.env.pop("WAYLAND_DISPLAY", None)

    def start_window_manager(self, timeout=10.0):
        """openbox (Debian's openbox) on this server, with a home of its own; returns once it
        manages windows."""
        self.wm_home = tempfile.mkdtemp(prefix="zigzo-openbox-")
        env = {**self.env, "HOME": self.wm_home, "XDG_CONFIG_HOME": self.wm_home,
               "XDG_CACHE_HOME": self.wm_home, "XDG_DATA_HOME": self.wm_home}
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
                return
            time.sleep(0.05)
        raise AssertionError("openbox did not start")

    def run(self, *args, check=True):
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=20)
        if check and done.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
        return done.stdout

    def screenshot(self):
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True,
                              timeout=20, check=True).stdout
        return Image(data)

    def close(self):
        wm = getattr(self, "wm", None)
        for process in ([wm] if wm else []) + [self.process]:
            stop(process)
        if getattr(self, "wm_home", None):
            shutil.rmtree(self.wm_home, ignore_errors=True)


DESKTOP = (0x20, 0x40, 0x60)  # the compositor's background, one colour, so that windows stand out


def weston_missing():
    """What running the window under a Wayland compositor needs that the machine lacks: Debian's
    weston, with its X11 backend (the one that has a seat, with a keyboard that xdotool types on)."""
    if not shutil.which("weston"):
        return ["weston"]
    import glob
    backends = glob.glob("/usr/lib/*/libweston-*/x11-backend.so") + glob.glob("/usr/lib/libweston-*/x11-backend.so")
    return [] if backends else ["weston's x11-backend.so"]


class WestonServer:
    """weston, the Wayland compositor, on an XServer of its own: its X11 backend shows its output
    as one X window (xwd reads it) and makes a seat whose keyboard is that window's (xdotool types
    there). The desktop is one colour with no panel. `env` runs a program on the compositor alone:
    no DISPLAY, SDL's Wayland driver. headless=True starts its headless backend instead, which has
    no seat (and no X server)."""

    def __init__(self, width=1024, height=768, headless=False):
        self.runtime = tempfile.mkdtemp(prefix="zigzo-wayland-")
        os.chmod(self.runtime, 0o700)
        self.server = None if headless else XServer(width, height)
        config = pathlib.Path(self.runtime) / "weston.ini"
        colour = "0xff{:02x}{:02x}{:02x}".format(*DESKTOP)
        config.write_text(f"[core]\nidle-time=0\n[shell]\nbackground-color={colour}\npanel-position=none\n"
                          "locking=false\nanimation=none\nstartup-animation=none\n")
        self.socket = "zigzo-wayland-0"
        backend = "headless-backend.so" if headless else "x11-backend.so"
        base = {name: value for name, value in os.environ.items() if name not in ("WAYLAND_DISPLAY", "DISPLAY")}
        weston_env = {**base, "XDG_RUNTIME_DIR": self.runtime}
        if self.server:
            weston_env["DISPLAY"] = self.server.display
        self.log = pathlib.Path(self.runtime) / "weston.log"
        self.process = subprocess.Popen(
            ["weston", f"--backend={backend}", "--use-pixman", f"--width={width}", f"--height={height}",
             f"--socket={self.socket}", f"--config={config}", f"--log={self.log}"],
            env=weston_env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = {**base, "XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket,
                    "SDL_VIDEODRIVER": "wayland"}
        deadline = time.monotonic() + 15
        while not os.path.exists(os.path.join(self.runtime, self.socket)) or (self.server and not self.output()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                log = self.log.read_text(errors="replace")[-2000:] if self.log.exists() else ""
                self.close()
                raise RuntimeError(f"weston did not start:\n{log}")
            time.sleep(0.05)
        # The desktop drawn, before any window: black until the shell's client has drawn it.
        while self.server and window_on_desktop(self.screenshot()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("weston's desktop did not show")
            time.sleep(0.05)

    def output(self):
        """The X window that shows the compositor's output, or None before it shows."""
        # xdotool's search passes it over: its name is only _NET_WM_NAME.
        for line in self.server.run("xwininfo", "-root", "-children", check=False).splitlines():
            if '"Weston Compositor' in line:
                return line.split()[0]
        return None

    def screenshot(self):
        return self.server.screenshot()

    def type(self, text):
        self.server.run("xdotool", "windowfocus", "--sync", self.output())
        self.server.run("xdotool", "type", "--delay", "20", text)

    def key(self, *names):
        self.server.run("xdotool", "windowfocus", "--sync", self.output())
        self.server.run("xdotool", "key", *names)

    def close(self):
        stop(self.process)
        if self.server:
            self.server.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


def window_on_desktop(image, least=64):
    """The x, y, width and height of the window on the compositor's one-colour desktop: the rows and
    columns where at least `least` pixels are not the desktop's (the pointer's sprite has fewer).
    None while no window shows."""
    desktop = None  # the desktop's pixel value, whatever the bits beside the colour's hold
    for y in range(0, image.height, 16):
        desktop = next((value for value in set(image.row(y, 0, image.width)) if image.rgb(value) == DESKTOP), None)
        if desktop is not None:
            break
    if desktop is None:
        return (0, 0, image.width, image.height)
    rows = []
    for y in range(image.height):
        values = image.row(y, 0, image.width)
        if image.width - values.count(desktop) >= least:
            rows.append(y)
    if not rows:
        return None
    top, bottom = rows[0], rows[-1] + 1
    lefts, rights = [], []
    for y in range(top, bottom, 4):
        values = image.row(y, 0, image.width).tolist()
        inside = [x for x, value in enumerate(values) if value != desktop]
        if inside:
            lefts.append(inside[0])
            rights.append(inside[-1] + 1)
    left, right = sorted(lefts)[len(lefts) // 2], sorted(rights)[len(rights) // 2]
    return left, top, right - left, bottom - top


class WindowGame:
    """zigzo-window on an XServer, in a folder of its own, with the arguments `args`."""

    def __init__(self, server, binary, score_file=None, env=None, args=(), settings=None):
        self.server = server
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-window-e2e-"))
        if score_file:
            shutil.copyfile(score_file, self.dir / "ZIGZO4.HST")
        self.stderr_path = self.dir / "stderr.txt"
        self.started = time.monotonic()
        # The window's settings in the game's folder, not the player's.
        env = {"XDG_CONFIG_HOME": str(self.dir / "config"), **(env or {})}
        if settings is not None:  # the window.conf it starts with
            conf = pathlib.Path(env["XDG_CONFIG_HOME"]) / "zigzo" / "window.conf"
            conf.parent.mkdir(parents=True, exist_ok=True)
            conf.write_text(settings)
        with open(self.stderr_path, "wb") as stderr:
            self.process = subprocess.Popen([os.path.abspath(binary), *args], cwd=self.dir,
                                            env={**server.env, **env}, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        self.on_wayland = isinstance(server, WestonServer)
        self.window = self.find_wayland_window() if self.on_wayland else self.find_window()
        self.font = load_font()
        self.glyph_codes = glyph_codes_of(self.font)

    def find_window(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"zigzo-window ended with {self.process.returncode}: {self.stderr()}")
            # "Zigzo", or with the shape or the Caps Lock note after it.
            found = self.server.run("xdotool", "search", "--onlyvisible", "--name", "^Zigzo( - .*)?$",
                                    check=False).split()
            if found:
                return found[0]
            time.sleep(0.05)
        raise AssertionError("no window titled Zigzo appeared")

    def find_wayland_window(self, timeout=15.0):
        """Under the compositor the window is found on its desktop: the rectangle that is not the
        desktop's colour (it has no title bar there: libdecor draws none without a plugin)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"zigzo-window ended with {self.process.returncode}: {self.stderr()}")
            found = window_on_desktop(self.server.screenshot())
            if found and found[2] >= FRAME_WIDTH and found[3] >= FRAME_HEIGHT:
                return found
            time.sleep(0.05)
        raise AssertionError("no window showed on the compositor's desktop")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace").strip()

    def geometry(self):
        """The window's x, y, width and height on the screen. From xwininfo: under a window manager
        that reparents, xdotool's getwindowgeometry counts the frame's offset twice."""
        if self.on_wayland:
            found = window_on_desktop(self.server.screenshot())
            if found:
                self.window = found
            return self.window
        values = {}
        for line in self.server.run("xwininfo", "-id", self.window).splitlines():
            name, _, value = line.strip().partition(":")
            values[name] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def type(self, text):
        """Characters as typed on a keyboard (xdotool presses Shift for upper case)."""
        if self.on_wayland:
            return self.server.type(text)
        self.server.run("xdotool", "windowfocus", "--sync", self.window)
        self.server.run("xdotool", "type", "--delay", "20", text)

    def key(self, *names):
        if self.on_wayland:
            return self.server.key(*names)
        self.server.run("xdotool", "windowfocus", "--sync", self.window)
        self.server.run("xdotool", "key", *names)

    def screen(self):
        x, y, width, height = self.geometry()
        image = self.server.screenshot()
        best = None
        # 8-dot cells, or the 9-dot ones the window takes where they show as large: the reading that
        # matches the font best.
        for dots in (8, 9):
            try:
                left, top, k = frame_area(width, height, COLUMNS * dots * 2)
            except ValueError:
                continue
            screen = read_screen(image, x + left, y + top, k, self.font, self.glyph_codes, dots)
            if best is None or len(screen.bad) < len(best.bad):
                best = screen
        if best is None:
            raise ValueError(f"a window of {width} x {height} is smaller than the frame")
        return best

    def wait_for(self, wanted, timeout=10.0, until=lambda screen: True):
        """The first screen read back whose text holds `wanted` and that meets `until`."""
        deadline = time.monotonic() + timeout
        shown = None
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError(f"zigzo-window ended with {self.process.returncode}: {self.stderr()}")
            shown = self.screen()
            if wanted in shown.text() and until(shown):
                return shown
            time.sleep(0.02)
        raise AssertionError(f"{wanted!r} did not show; the screen:\n{shown.text() if shown else ''}")

    def wait(self, timeout=10.0):
        return self.process.wait(timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)
