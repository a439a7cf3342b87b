#!/usr/bin/env python3
"""End-to-end test of the real zigzo-window in an X server of its own (Xvfb).

A Classic game steered into the wall, read back from screenshots: every cell of every screen read
must be exactly one glyph of the PC font in one VGA colour on black (tests/e2e/xwindow.py), and the
crash text, the field and the tables must be where and in the colours the game puts them. Then Q at
the menu and Enter on the closing screen end the program with status 0.

Usage: window_test.py BINARY SCORE_FILE [unittest names...]
Also: without the font (hidden in a mount namespace of its own, as root), with a FIFO in the font's
place or named as the trace file, and without any display (SSH, a text console) the program says so
in one line and ends with status 1 at once, where it used to wait for ever or play unseen.
Exits with 77 (skipped) when Xvfb, xdotool, xwd or the console font is missing.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import xwindow

BINARY = SCORE_FILE = None
# Tests that start the program themselves, each in its own way.
ON_THEIR_OWN = ("test_a_missing_font", "test_a_fifo", "test_without_a_display", "test_a_driver_asked_for")
NO_DISPLAY = "zigzo-window: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"
YELLOW, LIGHT_BLUE, LIGHT_CYAN, WHITE, BLUE = 14, 9, 11, 15, 1


class Window(unittest.TestCase):
    def setUp(self):
        if self._testMethodName.startswith(ON_THEIR_OWN):
            return
        self.server = xwindow.XServer()
        self.addCleanup(self.server.close)
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE)
        self.addCleanup(self.game.close)

    def wait_for(self, text, timeout=10.0, until=lambda screen: True):
        shown = self.game.wait_for(text, timeout, until)
        self.assertEqual(shown.bad, [], "cells that are not a glyph of the font (row, column, why)")
        return shown

    def assert_row(self, shown, row, text, colours):
        """Row `row` reads `text`; `colours` maps (first, last) columns to the colour of their ink."""
        self.assertEqual(shown.row(row), text, f"row {row}")
        for (first, last), colour in colours.items():
            for column in range(first, last + 1):
                if text[column - 1] != " ":
                    self.assertEqual(shown.colour_at(row, column), colour, f"row {row}, column {column}")

    def test_the_window_class_names_the_desktop_entry(self):
        """Desktops match a window to its desktop entry (and so its icon and name) by its class."""
        app_id = os.environ["ZIGZO_APP_ID"]
        for option in ("--class", "--classname"):
            found = self.server.run("xdotool", "search", option, f"^{app_id.replace('.', '[.]')}$").split()
            self.assertEqual(found, [self.game.window], option)

    def test_a_classic_game_steered_into_the_wall(self):
        title = self.wait_for("Press either C or L")
        self.assertEqual(title.row(3), "            Zigzo  v 4.03")
        self.assertEqual(title.codes[0], [176] * 40, "the shade row of the banner")

        self.game.type("C")
        self.wait_for("THE ZIGZO GAME")
        self.game.type("'")  # up, into the top wall or whatever is in the way
        crashed = self.wait_for("PRESS SPACE")
        self.assert_row(crashed, 5, " " * 14 + "PRESS SPACE", {(15, 25): YELLOW})
        self.assertEqual(crashed.codes[5], [219] * 40, "the top wall")
        self.assertEqual(crashed.colours[5], [BLUE] * 40)
        self.assertIn(8, sum(crashed.codes[6:21], []), "the trail glyph is on the field")
        flashing = self.wait_for("CRASH!")  # shown every other tick
        self.assertEqual(flashing.row(12)[18:24], "CRASH!")
        self.assertEqual(flashing.colours[11][18:24], [YELLOW] * 6)

        self.game.type(" ")
        tables = self.wait_for("High Scores - Classic")
        self.assert_row(tables, 1, "High Scores - Levels", {(1, 20): LIGHT_CYAN})
        self.assert_row(tables, 11, "High Scores - Classic", {(1, 21): LIGHT_CYAN})
        for first, name in ((3, "Tippo Zigzo (2003)"), (13, "Mr. Grey (2003)")):
            for rank in range(1, 7):
                row = first + rank - 1
                text = f" {rank}  {name}".ljust(29) + " 20"
                self.assert_row(tables, row, text, {(2, 2): LIGHT_BLUE, (5, 29): YELLOW, (30, 32): WHITE})

        self.game.type(" ")
        self.wait_for("Press either C or L")
        self.game.type("Q")
        # The line editor's cursor, blinking after the prompt at row 19, column 22.
        self.wait_for("Press enter to finish", until=lambda shown: shown.cursor == (19, 22))
        self.game.key("Return")
        self.assertEqual(self.game.wait(), 0, self.game.stderr())
        self.assertEqual(self.game.stderr(), "")


    def test_a_missing_font_is_one_line_and_no_window(self):
        """In a mount namespace of its own an empty folder hides the installed fonts."""
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare to hide the font folder")
        server = xwindow.XServer()
        self.addCleanup(server.close)
        folder = os.path.dirname(xwindow.FONT_PATH)
        with tempfile.TemporaryDirectory() as workdir:
            done = subprocess.run(["unshare", "--mount", "sh", "-c",
                                   f"mount -t tmpfs none {folder} && exec \"$0\"", os.path.abspath(BINARY)],
                                  cwd=workdir, env=server.env, capture_output=True, text=True, timeout=30)
        if "mount" in done.stderr and done.returncode != 1:
            self.skipTest(f"cannot hide the font folder: {done.stderr.strip()}")
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.strip().splitlines()
        self.assertEqual(len(lines), 1, done.stderr)
        self.assertIn(xwindow.FONT_PATH, lines[0])
        self.assertIn("console-data", lines[0])
        self.assertEqual(server.run("xdotool", "search", "--name", "^Zigzo$", check=False).split(), [],
                         "no window was opened")

    def run_alone(self, env, command=(), timeout=15):
        """zigzo-window in a fresh folder with the score file, given 15 s to end: (status, stderr)."""
        with tempfile.TemporaryDirectory() as workdir:
            shutil.copyfile(SCORE_FILE, os.path.join(workdir, "ZIGZO4.HST"))
            try:
                done = subprocess.run([*command, os.path.abspath(BINARY)], cwd=workdir, env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
            except subprocess.TimeoutExpired:
                self.fail(f"zigzo-window still ran after {timeout} s")
        return done.returncode, done.stderr

    def without_display(self, **extra):
        """The environment of an SSH session or a text console: no display, a runtime folder."""
        env = {name: value for name, value in os.environ.items()
               if name not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        runtime = tempfile.mkdtemp(prefix="zigzo-runtime-")
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        return {**env, "XDG_RUNTIME_DIR": runtime, **extra}

    def test_without_a_display_is_one_line_and_status_1(self):
        """SDL falls back to a driver that shows nothing: the game used to play there unseen, for ever."""
        unused = next(n for n in range(99, 1000) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        cases = [({}, NO_DISPLAY),
                 ({"DISPLAY": f":{unused}"},
                  f"zigzo-window: cannot open a window: no display (DISPLAY=:{unused} cannot be reached)"),
                 # No runtime folder either (su, cron): libwayland added a line of its own.
                 ({"XDG_RUNTIME_DIR": None}, NO_DISPLAY)]
        for extra, line in cases:
            with self.subTest(env=extra):
                env = self.without_display(**extra)
                env = {name: value for name, value in env.items() if value is not None}
                status, stderr = self.run_alone(env)
                self.assertEqual((status, stderr), (1, line + "\n"))

    def test_a_driver_asked_for_still_runs(self):
        """SDL_VIDEODRIVER=offscreen, as the window's own tests ask for it: the game runs (unseen)
        until SIGTERM ends it."""
        with tempfile.TemporaryDirectory() as workdir, tempfile.TemporaryFile("w+") as stderr:
            shutil.copyfile(SCORE_FILE, os.path.join(workdir, "ZIGZO4.HST"))
            game = subprocess.Popen([os.path.abspath(BINARY)], cwd=workdir, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=stderr,
                                    env=self.without_display(SDL_VIDEODRIVER="offscreen"))
            self.addCleanup(game.kill)
            time.sleep(1.5)
            self.assertIsNone(game.poll(), "it ended")
            game.terminate()
            self.assertEqual(game.wait(10), 0)
            stderr.seek(0)
            self.assertEqual(stderr.read(), "")

    def test_a_fifo_in_the_fonts_place_is_one_line(self):
        """A FIFO without a writer used to hold the program in open() for ever."""
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root and unshare to put a FIFO in the font's place")
        server = xwindow.XServer()
        self.addCleanup(server.close)
        folder = os.path.dirname(xwindow.FONT_PATH)
        status, stderr = self.run_alone(server.env, ["unshare", "--mount", "sh", "-c",
                                                     f"mount -t tmpfs none {folder} && mkfifo {xwindow.FONT_PATH}"
                                                     " && exec \"$0\""])
        if "mount" in stderr and status != 1:
            self.skipTest(f"cannot replace the font folder: {stderr.strip()}")
        self.assertEqual((status, stderr), (1, f"zigzo-window: cannot load the PC font {xwindow.FONT_PATH}: not a "
                                               "regular file; install Debian's console-data package\n"))

    def test_a_fifo_as_the_trace_file_is_one_line(self):
        server = xwindow.XServer()
        self.addCleanup(server.close)
        with tempfile.TemporaryDirectory() as folder:
            fifo = os.path.join(folder, "trace")
            os.mkfifo(fifo)
            status, stderr = self.run_alone({**server.env, "ZIGZO_WINDOW_TRACE": fifo})
        self.assertEqual((status, stderr), (1, f"zigzo-window: cannot write the trace file {fifo}: not a regular file\n"))

    def test_the_window_icon_is_the_builds(self):
        """_NET_WM_ICON: width, height, then one ARGB number a pixel, as the 64-pixel icon of the build."""
        icons = os.environ.get("ZIGZO_ICONS", "")
        if not os.path.exists(os.path.join(icons, "zigzo-64.png")):
            self.skipTest("the build drew no icons (ZIGZO_ICONS)")
        self.wait_for("Press either C or L")
        shown = self.server.run("xprop", "-id", self.game.window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
        numbers = [int(n) for n in shown.split("=", 1)[1].replace(",", " ").split()]
        width, height, rgba = xwindow.read_png(os.path.join(icons, "zigzo-64.png"))
        argb = [rgba[i + 3] << 24 | rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2] for i in range(0, len(rgba), 4)]
        self.assertEqual(numbers[:2], [width, height])
        self.assertEqual(numbers[2:], argb)

    def test_the_pointer_hides_at_rest_and_shows_when_it_moves(self):
        self.wait_for("Press either C or L")
        self.server.run("xdotool", "mousemove", "--window", self.game.window, "100", "100")
        if xwindow.pointer_shown(self.server.display) is None:
            self.skipTest("no libXfixes to read the pointer with")
        self.assertTrue(xwindow.pointer_shown(self.server.display), "shown as it moved")
        deadline = time.monotonic() + 5
        while xwindow.pointer_shown(self.server.display) and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertFalse(xwindow.pointer_shown(self.server.display), "hidden at rest")
        self.assertGreater(time.monotonic(), deadline - 5 + 1.5, "not before it rested")
        self.server.run("xdotool", "mousemove", "--window", self.game.window, "300", "200")
        time.sleep(0.2)
        self.assertTrue(xwindow.pointer_shown(self.server.display), "shown again as it moved")

    def test_a_window_opening_under_a_resting_pointer_never_shows_it(self):
        """The window opens centred, under a pointer left in the middle of the screen: it stays
        hidden from the start (it showed over the title for its first 2 s)."""
        self.game.close()
        self.server.run("xdotool", "mousemove", "512", "384")
        if xwindow.pointer_shown(self.server.display) is None:
            self.skipTest("no libXfixes to read the pointer with")
        self.assertTrue(xwindow.pointer_shown(self.server.display), "the root window's pointer shows")
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE)
        self.addCleanup(self.game.close)
        self.wait_for("Press either C or L")
        x, y, width, height = self.game.geometry()
        self.assertTrue(x <= 512 < x + width and y <= 384 < y + height, "the window is under the pointer")
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            self.assertFalse(xwindow.pointer_shown(self.server.display), "shown over the title at rest")
            time.sleep(0.05)

    def test_the_settings_are_kept_and_a_damaged_line_is_one_line(self):
        """window.conf: read at the start (a bad line passed over with one line on stderr), written
        at the end with what the player chose."""
        self.game.close()
        config = tempfile.mkdtemp(prefix="zigzo-window-settings-")
        self.addCleanup(shutil.rmtree, config, True)
        conf = os.path.join(config, "zigzo", "window.conf")
        os.makedirs(os.path.dirname(conf))
        with open(conf, "w") as out:
            out.write("cells = 9\nshape = 4:3\nbrightness = 11\n")
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE, {"XDG_CONFIG_HOME": config})
        self.addCleanup(self.game.close)
        deadline = time.monotonic() + 5
        while self.game.geometry()[2:] != (720, 400) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.game.geometry()[2:], (720, 400), "9-dot cells, 4:3, scale 1")
        self.game.key("F9", "F10", "F10")  # 8-dot cells; 4:3 in whole pixels, then square pixels
        self.wait_for("Press either C or L")
        self.game.key("F9")  # 9-dot cells again, kept
        self.game.type("Q")
        time.sleep(1.0)  # the closing screen (unread: 9-dot cells)
        self.game.key("Return")
        self.assertEqual(self.game.wait(), 0, self.game.stderr())
        self.assertEqual(self.game.stderr(), f"zigzo-window: {conf}: line 3: unknown setting \"brightness\" (ignored)")
        with open(conf) as kept:
            lines = kept.read().splitlines()
        self.assertEqual(lines[1:], ["size = 720x400", "shape = square", "cells = 9", "fullscreen = no"])


    def settled_geometry(self, wanted=None, timeout=5.0):
        """The window's geometry once it is `wanted` (or has held for half a second)."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            geometry = self.game.geometry()
            if wanted and geometry == wanted:
                return geometry
            if geometry != last:
                last, since = geometry, time.monotonic()
            elif not wanted and time.monotonic() - since > 0.5:
                break
            time.sleep(0.05)
        return last

    def test_full_screen_twice_without_a_window_manager_restores_the_window(self):
        """Bare X: F11 fills the screen, F11 again gives back the window's own size and place (the
        picture stayed cut to the screen's size for good)."""
        self.wait_for("Press either C or L")
        before = self.settled_geometry()
        self.game.key("F11")
        self.assertEqual(self.settled_geometry((0, 0, 1024, 768)), (0, 0, 1024, 768), "full screen")
        self.wait_for("Press either C or L")
        self.game.key("F11")
        self.assertEqual(self.settled_geometry(before), before, "the window as it was")
        self.wait_for("Press either C or L")

    def test_full_screen_kept_from_the_last_run_without_a_window_manager(self):
        """fullscreen = yes in window.conf on bare X: the screen covered from the start, the frame
        whole in it; F11 then gives a window of one frame."""
        self.game.close()
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE, settings="fullscreen = yes\ncells = 8\n")
        self.addCleanup(self.game.close)
        self.assertEqual(self.settled_geometry((0, 0, 1024, 768)), (0, 0, 1024, 768))
        self.wait_for("Press either C or L")
        self.game.key("F11")
        self.assertEqual(self.settled_geometry()[2:], (640, 400))
        self.wait_for("Press either C or L")

    def test_steps_in_four_thirds_leave_the_picture_a_whole_redraw_gives(self):
        """In 4:3 (dots and lines of two sizes) a step sends only its cells' pixels: after a game's
        steps and a crash, the window holds exactly what drawing the whole frame again gives."""
        self.game.close()
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE,
                                       settings="shape = 4:3\nsize = 1000x700\ncells = 8\n")
        self.addCleanup(self.game.close)
        self.assertEqual(self.settled_geometry()[2:], (1000, 700))
        time.sleep(0.5)
        self.game.type("C")
        time.sleep(1.0)
        self.game.type("'")  # up into the wall: many steps, then the crash's screen
        time.sleep(2.5)
        self.game.type(" ")  # the tables, drawn over it step by step, and then still
        time.sleep(1.5)

        def window_pixels():
            x, y, width, height = self.game.geometry()
            image = self.server.screenshot()
            return [image.row(y + row, x, width) for row in range(height)]

        def settled():
            last = window_pixels()
            for _ in range(20):
                now = window_pixels()
                if now == last:
                    return now
                last = now
            self.fail("the window never held still")
        stepped = settled()
        self.game.key("F10", "F10", "F10")  # round the shapes to 4:3 again: the whole frame drawn
        time.sleep(0.5)
        whole = settled()
        self.assertEqual(len(whole), 700)
        different = [row for row in range(700) if whole[row] != stepped[row]]
        self.assertEqual(different, [], "rows that steps left unlike the whole frame")

    def test_a_logouts_sighup_keeps_the_settings(self):
        """SIGHUP, as a logout sends it, ends the game as Ctrl+C does, and the shape chosen is kept
        (the window ended at once and kept nothing)."""
        self.wait_for("Press either C or L")
        self.game.key("F10")  # 4:3
        time.sleep(0.3)
        self.game.process.send_signal(signal.SIGHUP)
        status = self.game.wait()
        self.assertNotEqual(status, -signal.SIGHUP, "killed by the signal")
        conf = self.game.dir / "config" / "zigzo" / "window.conf"
        self.assertTrue(conf.exists(), f"no settings kept: {self.game.stderr()}")
        self.assertIn("shape = 4:3", conf.read_text().splitlines())

    def play_once_with_settings(self, config):
        """A window with its settings under `config`, from the title to its end; what it said."""
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE, {"XDG_CONFIG_HOME": config})
        self.addCleanup(self.game.close)
        self.wait_for("Press either C or L")
        self.game.type("Q")
        self.wait_for("Press enter to finish")
        self.game.key("Return")
        self.assertEqual(self.game.wait(), 0, self.game.stderr())
        return self.game.stderr()

    def test_a_settings_file_not_read_is_left_alone(self):
        """window.conf as a FIFO (no writer ever), a link to an endless device, a file of a gigabyte:
        not read, one line, and the same thing there after the window closed."""
        self.game.close()
        config = tempfile.mkdtemp(prefix="zigzo-window-settings-")
        self.addCleanup(shutil.rmtree, config, True)
        conf = os.path.join(config, "zigzo", "window.conf")
        os.makedirs(os.path.dirname(conf))

        def gigabyte():
            with open(conf, "wb") as out:
                out.write(b"cells = 9\n")
                out.truncate(1 << 30)  # sparse: no gigabyte on the disk
        cases = [
            ("a FIFO", lambda: os.mkfifo(conf), "not a regular file", lambda: os.path.exists(conf) and
             not os.path.isfile(conf) and not os.path.islink(conf)),
            ("a link to /dev/zero", lambda: os.symlink("/dev/zero", conf), "not a regular file",
             lambda: os.path.islink(conf) and os.readlink(conf) == "/dev/zero"),
            ("a file of a gigabyte", gigabyte, "larger than 64 KiB",
             lambda: os.path.getsize(conf) == 1 << 30),
        ]
        for name, make, why, still_there in cases:
            with self.subTest(name):
                if os.path.lexists(conf):
                    os.unlink(conf)
                make()
                said = self.play_once_with_settings(config)
                self.assertTrue(still_there(), f"{name}: replaced at the close")
                self.assertEqual(said, f"zigzo-window: {conf}: {why}: left alone")
                self.assertEqual(os.listdir(os.path.dirname(conf)), ["window.conf"])
                self.game.close()

    def test_the_settings_go_through_the_players_link(self):
        """window.conf as a dotfile manager makes it: a link of the player's to a file kept elsewhere.
        The settings are written to that file; the link stays."""
        self.game.close()
        config = tempfile.mkdtemp(prefix="zigzo-window-settings-")
        self.addCleanup(shutil.rmtree, config, True)
        os.makedirs(os.path.join(config, "zigzo"))
        os.makedirs(os.path.join(config, "dotfiles"))
        kept = os.path.join(config, "dotfiles", "window.conf")
        with open(kept, "w") as out:
            out.write("# the player's own, kept in a repository of dotfiles\nshape = square\n")
        conf = os.path.join(config, "zigzo", "window.conf")
        os.symlink("../dotfiles/window.conf", conf)
        self.assertEqual(self.play_once_with_settings(config), "")
        self.assertTrue(os.path.islink(conf), "the link was replaced by a plain file")
        with open(kept) as f:
            self.assertIn("fullscreen = no", f.read().splitlines(), "the settings were not written to the link's file")
        self.assertEqual(os.listdir(os.path.join(config, "zigzo")), ["window.conf"])

class UnderAWindowManager(unittest.TestCase):
    """The window as openbox manages it: the size it is given, whatever was asked for."""

    def setUp(self):
        missing = [tool for tool in xwindow.WM_TOOLS if not shutil.which(tool)]
        if missing:
            self.skipTest(f"{', '.join(missing)} missing (tools/setup.sh --test installs them)")
        self.server = xwindow.XServer()
        self.addCleanup(self.server.close)
        self.server.start_window_manager()
        # 8-dot cells: the sizes below are the 640 x 400 frame's.
        self.game = xwindow.WindowGame(self.server, BINARY, SCORE_FILE, settings="cells = 8\n")
        self.addCleanup(self.game.close)

    def resize(self, width, height):
        """Asks for a size; the geometry the manager gave, once it has held for a moment."""
        self.server.run("xdotool", "windowsize", self.game.window, str(width), str(height))
        deadline = time.monotonic() + 5
        last, since = None, time.monotonic()
        while time.monotonic() < deadline:
            geometry = self.game.geometry()
            if geometry[2:] == (width, height):
                return geometry
            if geometry != last:
                last, since = geometry, time.monotonic()
            elif time.monotonic() - since > 0.5:
                break
            time.sleep(0.05)
        return last

    def test_the_frame_is_laid_out_for_the_size_given(self):
        self.game.wait_for("Press either C or L")
        for width, height in ((1000, 700), (900, 451), (641, 401)):
            with self.subTest(size=(width, height)):
                geometry = self.resize(width, height)
                self.assertEqual(geometry[2:], (width, height))
                shown = self.game.wait_for("Press either C or L")  # read centred in the size it has
                self.assertEqual(shown.bad, [])

    def test_never_smaller_than_one_frame(self):
        """Smaller, whole rows of font dots were dropped ("SCORE =" read "SCUKE -")."""
        self.game.wait_for("Press either C or L")
        geometry = self.resize(300, 200)
        self.assertGreaterEqual(geometry[2:], (640, 400))
        self.assertGreaterEqual(geometry[3], 400)
        shown = self.game.wait_for("Press either C or L")
        self.assertEqual(shown.bad, [])
        hints = self.server.run("xprop", "-id", self.game.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 640 by 400", hints)


if __name__ == "__main__":
    BINARY, SCORE_FILE, argv = xwindow.script_arguments()
    unittest.main(argv=argv)
