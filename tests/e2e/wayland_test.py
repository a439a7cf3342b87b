#!/usr/bin/env python3
"""End-to-end test of the real zigzo-window on a Wayland compositor (Debian's weston).

weston runs on an Xvfb of its own (its X11 backend: its output is one X window, and its seat's
keyboard takes what xdotool types there); the game runs on weston alone, through SDL's Wayland
driver, with no X display. Its window is found on weston's one-colour desktop and read back as
tests/e2e/window_test.py reads the X11 window: every cell exactly one glyph of the PC font.

Also: on weston's headless backend, which offers no seat, SDL 2 before 2.30 crashed in SDL_Init;
the game says in one line that there is no keyboard and ends with status 1.

Usage: wayland_test.py BINARY SCORE_FILE [unittest names...]
Exits with 77 (skipped) when Xvfb, xdotool, xwd, the console font or weston is missing.
"""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import xwindow

BINARY = SCORE_FILE = None
YELLOW, BLUE = 14, 1


def linked_sdl():
    """The version of the SDL 2 library the game loads: (major, minor, patch); sdl2-compat, SDL 2's
    interface over SDL 3, says 2.x.50 or later. None where it cannot be loaded here."""
    try:
        sdl = ctypes.CDLL(ctypes.util.find_library("SDL2-2.0") or "libSDL2-2.0.so.0")
    except OSError:
        return None
    version = (ctypes.c_uint8 * 3)()
    sdl.SDL_GetVersion(version)
    return tuple(version)


def threads(pid):
    return len(os.listdir(f"/proc/{pid}/task"))


class OnWayland(unittest.TestCase):
    def start(self, width=1024, height=768, settings="cells = 8\n"):
        self.compositor = xwindow.WestonServer(width, height)
        self.addCleanup(self.compositor.close)
        self.game = xwindow.WindowGame(self.compositor, BINARY, SCORE_FILE, settings=settings)
        self.addCleanup(self.game.close)

    def wait_for(self, text, timeout=10.0, until=lambda screen: True):
        shown = self.game.wait_for(text, timeout, until)
        self.assertEqual(shown.bad, [], "cells that are not a glyph of the font (row, column, why)")
        return shown

    def test_a_classic_game_steered_into_the_wall(self):
        """Keys, frames and the end as under X11, with nothing on stderr (libdecor printed two lines
        where it has no plugin), one thread and no OpenGL (SDL drew through an OpenGL context,
        Mesa's software one where there is no GPU: 32 threads on 15 cores, 110 MiB)."""
        self.start()
        title = self.wait_for("Press either C or L")
        self.assertEqual(title.row(3), "            Zigzo  v 4.03")
        self.assertEqual(title.codes[0], [176] * 40, "the shade row of the banner")
        self.assertEqual(self.game.geometry()[2:], (640, 400))
        version = linked_sdl()
        if version and version[2] < 50:  # under sdl2-compat SDL 3 draws the window itself
            self.assertLessEqual(threads(self.game.process.pid), 2, "an OpenGL driver's threads")
            # Nor is OpenGL loaded at all (SDL 2 loads EGL and the driver for any window on Wayland
            # unless it asks for Vulkan: 50 MiB of Mesa and LLVM).
            with open(f"/proc/{self.game.process.pid}/maps") as maps:
                loaded = {os.path.basename(line.split()[-1]) for line in maps if "/" in line}
            self.assertEqual(sorted(name for name in loaded if name.startswith(("libEGL", "libGL", "libvulkan"))
                                    or name.endswith("_dri.so")), [])

        self.game.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.game.type("'")  # up, into the top wall or whatever is in the way
        crashed = self.wait_for("PRESS SPACE")
        self.assertEqual(crashed.row(5), " " * 14 + "PRESS SPACE")
        self.assertEqual([crashed.colour_at(5, c) for c in range(15, 26) if c != 20], [YELLOW] * 10)
        self.assertEqual(crashed.codes[5], [219] * 40, "the top wall")
        self.assertEqual(crashed.colours[5], [BLUE] * 40)
        flashing = self.wait_for("CRASH!")  # shown every other tick: only the changed cells are sent
        self.assertEqual(flashing.row(12)[18:24], "CRASH!")

        self.game.type(" ")
        self.wait_for("High Scores - Classic")
        self.game.type(" ")
        self.wait_for("Press either C or L")
        self.game.type("Q")
        self.wait_for("Press enter to finish", until=lambda shown: shown.cursor == (19, 22))
        self.game.key("Return")
        self.assertEqual(self.game.wait(), 0, self.game.stderr())
        self.assertEqual(self.game.stderr(), "")

    def test_a_new_size_and_cell_width_are_drawn_whole(self):
        """F9 gives 8-dot cells, F7 halves the window, F8 doubles it, F11 goes to full screen and
        back: each time the frame the compositor shows is whole at the new size, every cell a glyph. (The window starts as large
        as it gets, so that weston, which places it anywhere on the desktop, shows all of it.)"""
        self.start(1500, 900, settings="cells = 9\nsize = 1440x800\n")
        self.assertEqual(self.game.geometry()[2:], (1440, 800))
        self.wait_for("Press either C or L")
        steps = (("F9", (1280, 800)), ("F7", (640, 400)), ("F8", (1280, 800)), ("F11", (1500, 900)), ("F11", (1280, 800)))
        for key, size in steps:
            with self.subTest(key=key):
                self.game.key(key)
                deadline = time.monotonic() + 10
                while self.game.geometry()[2:] != size and time.monotonic() < deadline:
                    time.sleep(0.05)
                self.assertEqual(self.game.geometry()[2:], size)
                shown = self.wait_for("Press either C or L")
                self.assertEqual(shown.row(3), "            Zigzo  v 4.03")
                self.assertEqual(shown.codes[0], [176] * 40)

    def test_a_compositor_without_a_seat_is_one_line_and_status_1(self):
        """weston's headless backend has no seat: SDL 2.26 crashed in SDL_Init there (SIGSEGV)."""
        version = linked_sdl()
        if version and version >= (2, 30, 0):
            self.skipTest(f"SDL {'.'.join(map(str, version))} opens a window without a seat itself")
        compositor = xwindow.WestonServer(headless=True)
        self.addCleanup(compositor.close)
        expected = ("zigzo-window: cannot open a window: the Wayland display "
                    f"(WAYLAND_DISPLAY={compositor.socket}) has no seat, so no keyboard\n")
        for driver in ("wayland", None):  # asked for, or the only display there is
            with self.subTest(SDL_VIDEODRIVER=driver), tempfile.TemporaryDirectory() as workdir:
                shutil.copyfile(SCORE_FILE, os.path.join(workdir, "ZIGZO4.HST"))
                env = {name: value for name, value in compositor.env.items() if name != "SDL_VIDEODRIVER"}
                if driver:
                    env["SDL_VIDEODRIVER"] = driver
                try:
                    done = subprocess.run([os.path.abspath(BINARY)], cwd=workdir, env=env, stdin=subprocess.DEVNULL,
                                          capture_output=True, text=True, timeout=15)
                except subprocess.TimeoutExpired:
                    self.fail("zigzo-window still ran after 15 s")
                self.assertEqual((done.returncode, done.stderr), (1, expected))


if __name__ == "__main__":
    BINARY, SCORE_FILE, argv = xwindow.script_arguments(xwindow.weston_missing())
    unittest.main(argv=argv)
