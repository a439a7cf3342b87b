#!/usr/bin/env python3
"""The installed game: `cmake --install` into a temporary prefix, then the launcher as a player or a
packager meets it, with a fresh HOME each time.

Usage: install_test.py CMAKE BUILD_DIR SOURCE_DIR VERSION [unittest names...]
The folders the build was configured with come in the environment (tests/e2e/CMakeLists.txt):
ZIGZO_INSTALLED_BINDIR, _LIBEXECDIR, _DATADIR, _MANDIR, _DOCDIR and _SHAREDIR, ZIGZO_APP_ID and
ZIGZO_FONT_FILE (empty where the window carries its font); the defaults are those of a plain build.
"""
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from tmux_game import GameTest, TmuxGame

CMAKE = BUILD = SOURCE = VERSION = VERSION_YEAR = None
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
DEFAULT_LAYOUT = {"BINDIR": "bin", "LIBEXECDIR": "libexec/zigzo", "DATADIR": "share/zigzo", "MANDIR": "share/man",
                  "DOCDIR": "share/doc/zigzo", "SHAREDIR": "share"}
LAYOUT = {key: os.environ.get(f"ZIGZO_INSTALLED_{key}", default) for key, default in DEFAULT_LAYOUT.items()}
APP_ID = os.environ.get("ZIGZO_APP_ID", "io.github.zigzo.zigzo")
FONT_FILE = os.environ.get("ZIGZO_FONT_FILE", "/usr/share/consolefonts/default8x16.psf.gz")
COMPONENTS = ("terminal", "window", "data", "documentation")


def install(prefix, *options, cwd=None):
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix, *options], cwd=cwd, check=True, capture_output=True)


def files_under(root):
    return {str(path.relative_to(root)) for path in pathlib.Path(root).rglob("*") if not path.is_dir()}


class Installed(GameTest):
    def setUp(self):
        absolute = [f"{key}={value}" for key, value in LAYOUT.items() if os.path.isabs(value)]
        if absolute:  # an install into a temporary prefix would write there
            self.skipTest(f"folders configured outside the prefix: {', '.join(absolute)}")
        self.prefix = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-install-"))
        self.addCleanup(shutil.rmtree, self.prefix, ignore_errors=True)
        install(self.prefix)
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-home-"))
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        self.launcher = self.path("BINDIR", "zigzo")
        self.defaults = (pathlib.Path(SOURCE) / "data" / "ZIGZO4.HST").read_bytes()

    def path(self, folder, *names, prefix=None):
        """A file of the install under `prefix` (this test's own by default), in one of its folders."""
        return pathlib.Path(prefix or self.prefix, LAYOUT[folder], *names)

    def run_launcher(self, *args, launcher=None, **env):
        """The launcher without a terminal: the game it starts says so and ends with status 1."""
        environment = {"PATH": os.environ["PATH"], "HOME": str(self.home), **env}
        return subprocess.run([launcher or self.launcher, *args], env=environment, stdin=subprocess.DEVNULL,
                              cwd=self.home, capture_output=True, text=True, timeout=30)

    def test_the_tree(self):
        for path in (self.path("BINDIR", "zigzo"), self.path("LIBEXECDIR", "zigzo")):
            self.assertTrue(os.access(path, os.X_OK), path)
        self.assertEqual(self.path("DATADIR", "defaults", "ZIGZO4.HST").read_bytes(), self.defaults)
        for path in (self.path("MANDIR", "man6/zigzo.6"), *(self.path("DOCDIR", name) for name in
                                                            ("README.md", "NEWS", "LICENSE", "docs/tests.md", "docs/screens/title.png"))):
            self.assertTrue(path.is_file(), path)
        # Nothing leads back to the clone or the build: the tree plays where neither is.
        for launcher in self.path("BINDIR").iterdir():
            text = launcher.read_text()
            self.assertNotIn(str(SOURCE), text, launcher.name)
            self.assertNotIn(str(BUILD), text, launcher.name)

    def test_the_manual_page_names_the_installed_folders(self):
        page_file = self.path("MANDIR", "man6/zigzo.6")
        warnings = subprocess.run(["groff", "-man", "-ww", "-z", page_file], capture_output=True, text=True)
        self.assertEqual((warnings.returncode, warnings.stderr), (0, ""))
        page = subprocess.run(["man", "--warnings", "-M", self.path("MANDIR"), "6", "zigzo"], capture_output=True,
                              text=True, env={**os.environ, "MANWIDTH": "250"})  # wide: no path is broken
        self.assertEqual((page.returncode, page.stderr), (0, ""))
        self.assertIn("zigzo [--help] [--version] [--shared | --scores dir]", page.stdout)
        self.assertIn(f"Zigzo {VERSION}", page.stdout.splitlines()[-1], "the version in the footer")
        for path in (self.path("DATADIR", "defaults", "ZIGZO4.HST"), f"{self.path('LIBEXECDIR')}/", FONT_FILE,
                     f"{self.path('DOCDIR')}/"):
            if path:  # no font file where the window carries its font
                self.assertIn(f" {path}", page.stdout)
        if not FONT_FILE:
            self.assertNotIn("consolefonts", page.stdout)
        self.assertNotIn("/usr/local", page.stdout.replace(str(self.prefix), ""))

    def test_the_components_split_the_tree(self):
        """Each component installed alone: together they make the whole tree, no file in two, and the
        terminal game's needs nothing of the window's (a packager splits the packages by them)."""
        whole = files_under(self.prefix)
        parts, prefixes = {}, {}
        for component in COMPONENTS:
            prefix = pathlib.Path(tempfile.mkdtemp(prefix=f"zigzo-{component}-"))
            self.addCleanup(shutil.rmtree, prefix, ignore_errors=True)
            install(prefix, "--component", component)
            parts[component] = files_under(prefix)
            prefixes[component] = prefix
        self.assertEqual(set().union(*parts.values()), whole)
        self.assertEqual(sum(len(files) for files in parts.values()), len(whole), "a file in two components")
        relative = lambda path: str(path.relative_to(self.prefix))
        self.assertEqual(parts["data"], {relative(self.path("DATADIR", "defaults", "ZIGZO4.HST"))})
        self.assertEqual(parts["terminal"], {relative(self.path("BINDIR", "zigzo")),
                                             relative(self.path("LIBEXECDIR", "zigzo")),
                                             relative(self.path("LIBEXECDIR", "zigzo-score")),
                                             relative(self.path("LIBEXECDIR", "zigzo-ssh"))})
        self.assertIn(relative(self.path("MANDIR", "man6/zigzo.6")), parts["documentation"])
        # The terminal component alone plays once the data one is there, and says it needs it before.
        alone = prefixes["terminal"]
        done = self.run_launcher(launcher=self.path("BINDIR", "zigzo", prefix=alone))
        defaults = self.path("DATADIR", "defaults", "ZIGZO4.HST", prefix=alone)
        self.assertEqual((done.returncode, done.stderr),
                         (1, f"zigzo: the default tables {defaults} are not installed (the install's data component)\n"))
        self.assertFalse((self.home / ".local/share/zigzo/ZIGZO4.HST").exists())
        if self.path("LIBEXECDIR", "zigzo-window").exists():
            for path in (self.path("BINDIR", "zigzo-window"), self.path("SHAREDIR", "applications", f"{APP_ID}.desktop"),
                         self.path("SHAREDIR", "metainfo", f"{APP_ID}.metainfo.xml")):
                self.assertIn(relative(path), parts["window"])

    def test_the_window_build_brings_its_desktop_entry_and_icons(self):
        entry = self.path("SHAREDIR", "applications", f"{APP_ID}.desktop")
        metainfo = self.path("SHAREDIR", "metainfo", f"{APP_ID}.metainfo.xml")
        if not self.path("LIBEXECDIR", "zigzo-window").exists():
            for path in (self.path("BINDIR", "zigzo-window"), entry, metainfo):
                self.assertFalse(path.exists(), f"{path} without the window game")
            self.skipTest("built without the window game")
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        lines = entry.read_text().splitlines()
        self.assertIn(f'Exec="{self.path("BINDIR", "zigzo-window")}"', lines)
        self.assertIn(f"StartupWMClass={APP_ID}", lines)
        text = metainfo.read_text()
        for piece in (f"<id>{APP_ID}</id>", f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>',
                      f'<release version="{VERSION}" ', "<binary>zigzo</binary>", "<binary>zigzo-window</binary>"):
            self.assertIn(piece, text)
        for size in ICON_SIZES:
            png = self.path("SHAREDIR", f"icons/hicolor/{size}x{size}/apps/zigzo.png").read_bytes()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">II", png[16:24]), (size, size), "the size in its header")
        self.assertEqual(self.run_launcher("--version", launcher=self.path("BINDIR", "zigzo-window")).stdout,
                         self.version_text("zigzo-window"))

    @staticmethod
    def version_text(name):
        return (f"{name} (Zigzo) {VERSION}\nCopyright (C) {VERSION_YEAR} The Zigzo developers\n"
                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n")

    def test_help_version_and_misuse(self):
        scores = self.home / ".local/share/zigzo/ZIGZO4.HST"
        cases = [
            # args, status, what stdout holds, whether stderr has one line naming --help
            (["--help"], 0, ["Usage: zigzo [--help] [--version] [--shared | --scores DIR]", "Caps Lock", "Z  left",
                             "Classic", "Levels", f"  {scores}\n", "delete that file",
                             "\nReport faults to: <https://", "\nZigzo's home page: <https://"], False),
            (["-h"], 0, ["Usage: zigzo [--help] [--version] [--shared | --scores DIR]", "-h, --help"], False),
            (["--version"], 0, [self.version_text("zigzo")], False),
            (["--scores", "/elsewhere", "--help"], 0, ["  /elsewhere/ZIGZO4.HST\n"], False),
            (["--frobnicate"], 2, [], True),
            (["-x"], 2, [], True),
            (["--scores"], 2, [], True),
            (["--scores="], 2, [], True),
            (["play"], 2, [], True),
            (["--shared", "--scores", "/elsewhere"], 2, [], True),
            (["--shared", "--replay", "game.zigzo"], 2, [], True),
            (["--idle-quit"], 2, [], True),
            (["--watch", "--record", "x"], 2, [], True),
            (["--watch", "--replay", "x"], 2, [], True),
            (["--idle-quit", "5", "--replay", "x"], 2, [], True),
        ]
        for args, status, shown, misuse in cases:
            with self.subTest(args=args):
                done = self.run_launcher(*args)
                self.assertEqual(done.returncode, status, done.stderr)
                for text in shown:
                    self.assertIn(text, done.stdout)
                if misuse:
                    self.assertEqual(done.stdout, "")
                    self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
                    self.assertIn("--help", done.stderr)
                else:
                    self.assertEqual(done.stderr, "")
                if args == ["--version"]:
                    self.assertEqual(done.stdout, self.version_text("zigzo"))
        self.assertFalse((self.home / ".local").exists(), "options alone made the data folder")

    def test_output_that_cannot_be_written_is_one_line_and_status_1(self):
        """--help and --version on a full disk or a closed output: status 1 and one line that says
        why, as GNU's programs do (it used to be status 0 and nothing said)."""
        environment = {"PATH": os.environ["PATH"], "HOME": str(self.home)}
        for option, what in [("--help", "the help"), ("-h", "the help"), ("--version", "the version")]:
            for redirect, reason in [(">/dev/full", "No space left on device"), (">&-", "Bad file descriptor")]:
                with self.subTest(option=option, redirect=redirect):
                    done = subprocess.run(["sh", "-c", f'"$0" {option} {redirect}', self.launcher], env=environment,
                                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
                    self.assertEqual((done.returncode, done.stderr), (1, f"zigzo: cannot write {what}: {reason}\n"))

    def test_an_install_into_home_keeps_the_players_tables(self):
        """Installed for the player alone with the prefix ~/.local, as the README has it, where the
        launcher keeps the player's tables too (~/.local/share/zigzo/ZIGZO4.HST): the shipped defaults
        are a file of their own, so the player's file, even one an older install left there, stays
        through an install and an uninstall, and deleting it puts the defaults back. (The defaults
        and the player's file used to be one file: an install overwrote the scores, an uninstall
        deleted them, and deleting the file to reset the tables broke the game.)"""
        prefix = self.home / ".local"
        launcher = self.path("BINDIR", "zigzo", prefix=prefix)
        defaults = self.path("DATADIR", "defaults", "ZIGZO4.HST", prefix=prefix)
        scores = self.home / ".local/share/zigzo/ZIGZO4.HST"
        kept = scores.parent / "replays" / "last.zigzo"
        played = self.defaults.replace(b"\r\n", b" (played)\r\n", 1)
        scores.parent.mkdir(parents=True)
        scores.write_bytes(played)  # as an older install and a game left it
        scores.chmod(0o644)

        def plays(expected_tables):
            done = self.run_launcher(launcher=launcher)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("must be run in a terminal", done.stderr)  # the game itself ran
            self.assertEqual(scores.read_bytes(), expected_tables)

        install(prefix)
        self.assertEqual(defaults.read_bytes(), self.defaults)
        self.assertFalse(os.path.samefile(defaults, scores))
        self.assertEqual(scores.read_bytes(), played, "the install overwrote the player's tables")
        plays(played)
        scores.unlink()  # to reset the tables, as --help and the manual say
        plays(self.defaults)
        scores.write_bytes(played)
        install(prefix)
        self.assertEqual(scores.read_bytes(), played, "installing again overwrote the player's tables")

        kept.parent.mkdir()
        kept.write_bytes(b"a recording\n")
        manifest = pathlib.Path(BUILD) / "install_manifest.txt"
        # The files listed, as docs/install.md has it; then the target, which takes the folders too.
        for way in (["sh", "-c", "xargs -d '\\n' rm -f -- < \"$0\"", str(manifest)],
                    ["cmake", "--build", BUILD, "--target", "uninstall"]):
            with self.subTest(way=way[:2]):
                install(prefix)
                installed = manifest.read_text().splitlines()
                self.assertIn(str(defaults), installed)
                self.assertNotIn(str(scores), installed)
                subprocess.run(way, check=True, capture_output=True, timeout=120)
                self.assertEqual([path for path in installed if os.path.lexists(path)], [])
                self.assertEqual(scores.read_bytes(), played, "the uninstall removed the player's tables")
                self.assertEqual(kept.read_bytes(), b"a recording\n")
        self.assertFalse(self.path("LIBEXECDIR", prefix=prefix).exists(), "the game's own folder left empty")
        self.assertFalse(defaults.parent.exists(), "the defaults' folder left empty")
        self.assertTrue(self.path("BINDIR", prefix=prefix).is_dir(), "a folder not the game's own removed")

    def test_the_data_folder_and_the_first_copy(self):
        elsewhere = self.home / "elsewhere"
        previous = self.home / "previous"
        cases = [
            # environment, arguments, the folder the score file belongs in
            ({}, [], self.home / ".local/share/zigzo"),
            ({"XDG_DATA_HOME": str(self.home / "xdg")}, [], self.home / "xdg/zigzo"),
            ({"XDG_DATA_HOME": "relative/path"}, [], self.home / ".local/share/zigzo"),
            ({}, ["--scores", str(elsewhere)], elsewhere),
            ({}, [f"--scores={elsewhere}/more"], elsewhere / "more"),
            # A relative folder is the one in the working directory, never one found through CDPATH,
            # and a folder named "-" is not the previous one (cd's `-`).
            ({"CDPATH": str(self.home / "cdpath")}, ["--scores", "games"], self.home / "games"),
            ({"OLDPWD": str(previous)}, ["--scores", "-"], self.home / "-"),
            ({"OLDPWD": str(previous)}, ["--scores=-"], self.home / "-"),
        ]
        (self.home / "cdpath/games").mkdir(parents=True)
        previous.mkdir()
        for env, args, folder in cases:
            with self.subTest(env=env, args=args):
                done = self.run_launcher(*args, **env)
                # The game itself ran, in that folder, and its status came through.
                self.assertEqual(done.returncode, 1)
                self.assertIn("must be run in a terminal", done.stderr)
                self.assertEqual(sorted(os.listdir(folder)), ["ZIGZO4.HST"])
                self.assertEqual((folder / "ZIGZO4.HST").read_bytes(), self.defaults)
                shutil.rmtree(folder)
        self.assertFalse((self.home / "relative").exists())
        self.assertEqual(os.listdir(previous), [])

    def test_a_players_file_or_link_is_left_alone(self):
        folder = self.home / ".local/share/zigzo"
        folder.mkdir(parents=True)
        score_file = folder / "ZIGZO4.HST"
        score_file.write_bytes(b"the player's own\r\n")
        self.run_launcher()
        self.assertEqual(score_file.read_bytes(), b"the player's own\r\n")
        score_file.unlink()
        score_file.symlink_to(self.home / "kept/ZIGZO4.HST")  # a link that leads nowhere yet
        self.run_launcher()
        self.assertTrue(score_file.is_symlink())
        self.assertFalse((self.home / "kept").exists(), "the copy followed the link")

    def test_the_first_copy_goes_through_no_planted_link(self):
        """A shared scores folder (mode 1777) where another user planted links: the copy of the
        default tables writes through none of them, and only a regular file is put in place."""
        shared = self.home / "shared"
        shared.mkdir(mode=0o1777)
        shared.chmod(0o1777)
        mine = self.home / "mine.txt"
        mine.write_bytes(b"the player's own\n")

        def plant():  # in the launcher's process, before it starts: the name it used to copy to
            planted = shared / f".ZIGZO4.HST.new.{os.getpid()}"
            planted.symlink_to(mine)
            if os.geteuid() == 0:  # as another user made it
                os.lchown(planted, 65534, 65534)

        environment = {"PATH": os.environ["PATH"], "HOME": str(self.home)}
        done = subprocess.run([self.launcher, "--scores", shared], env=environment, stdin=subprocess.DEVNULL,
                              cwd=self.home, capture_output=True, text=True, timeout=30, preexec_fn=plant)
        self.assertIn("must be run in a terminal", done.stderr)
        self.assertEqual(mine.read_bytes(), b"the player's own\n", "the copy went through the planted link")
        score_file = shared / "ZIGZO4.HST"
        self.assertFalse(score_file.is_symlink())
        self.assertEqual(score_file.read_bytes(), self.defaults)
        self.assertEqual(len([n for n in os.listdir(shared) if n != "ZIGZO4.HST"]), 1, "only the planted link")

        # A copy that does not end as a regular file (here a cp that makes a link) is not put in place.
        shutil.rmtree(shared)
        shared.mkdir()
        fake = self.home / "fake-bin"
        fake.mkdir()
        (fake / "cp").write_text(f'#!/bin/sh\nexec ln -s {mine} "$3"\n')
        (fake / "cp").chmod(0o755)
        done = self.run_launcher("--scores", shared, PATH=f"{fake}:{os.environ['PATH']}")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, f"zigzo: could not put the default tables into {shared}\n")
        self.assertEqual(os.listdir(shared), [])
        self.assertEqual(mine.read_bytes(), b"the player's own\n")

    def test_a_relative_prefix_installs_full_paths(self):
        """`cmake --install --prefix` with a relative path: the tree lands under the folder the install
        ran in, and its launchers hold full paths, so they play from anywhere."""
        where = pathlib.Path(tempfile.mkdtemp(prefix="zigzo-relative-"))
        self.addCleanup(shutil.rmtree, where, ignore_errors=True)
        install("stage/../tree", cwd=where)
        tree = where / "tree"
        text = self.path("BINDIR", "zigzo", prefix=tree).read_text()
        self.assertIn(f"game='{self.path('LIBEXECDIR', 'zigzo', prefix=tree)}'", text)
        self.assertIn(f"defaults='{self.path('DATADIR', 'defaults', 'ZIGZO4.HST', prefix=tree)}'", text)
        done = self.run_launcher(launcher=self.path("BINDIR", "zigzo", prefix=tree))
        self.assertEqual(done.returncode, 1)
        self.assertIn("must be run in a terminal", done.stderr)
        self.assertEqual((self.home / ".local/share/zigzo/ZIGZO4.HST").read_bytes(), self.defaults)
        entry = self.path("SHAREDIR", "applications", f"{APP_ID}.desktop", prefix=tree)
        if entry.exists():
            self.assertIn(f'Exec="{self.path("BINDIR", "zigzo-window", prefix=tree)}"', entry.read_text().splitlines())
        self.assertIn(f" {self.path('DATADIR', 'defaults', 'ZIGZO4.HST', prefix=tree)}",
                      subprocess.run(["man", "-l", self.path("MANDIR", "man6/zigzo.6", prefix=tree)], text=True,
                                     capture_output=True, env={**os.environ, "MANWIDTH": "250"}).stdout)

    def test_no_home_is_a_clear_failure(self):
        done = subprocess.run([self.launcher], env={"PATH": os.environ["PATH"]}, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 1)
        self.assertIn("--scores", done.stderr)

    def test_a_classic_game_through_the_installed_launcher(self):
        self.game = TmuxGame(self.launcher, "installed", data="start",
                             before=f"export HOME='{self.home}'; unset XDG_DATA_HOME")
        self.addCleanup(self.game.close)
        self.game.wait_for("Press either C or L", view=self.game.cells)
        score_file = self.home / ".local/share/zigzo/ZIGZO4.HST"
        self.assertEqual(score_file.read_bytes(), self.defaults)
        self.game.send("C")
        self.game.wait_for("THE ZIGZO GAME", view=self.game.cells)
        self.game.send("Z")  # left until it hits a blob or the wall
        self.game.wait_for("PRESS SPACE", view=self.game.cells)
        self.game.send(" ")
        shown = self.game.wait_for("High Scores - Levels", view=self.game.cells_or_name("INSTALLED"))
        self.assertIn("High Scores - Classic", shown)
        self.game.send(" ")
        self.quit_through_the_closing_screen()
        self.assertEqual(sorted(os.listdir(score_file.parent)), ["ZIGZO4.HST", "replays"])
        self.assertEqual(len(score_file.read_bytes().split(b"\r\n")), 26, "25 lines ended by CR LF")
        self.assertEqual(os.listdir(self.game.data), [], "the game wrote into the folder it was started from")
        self.assertEqual(self.game.dir.joinpath("stderr.txt").read_text(), "")
        # The session's recording is kept beside the tables, and plays back to its end.
        kept = sorted(os.listdir(score_file.parent / "replays"))
        self.assertIn("last.zigzo", kept)
        self.assertTrue(all(name == "last.zigzo" or name.startswith("classic-") for name in kept), kept)
        last = score_file.parent / "replays/last.zigzo"
        done = subprocess.run([str(self.launcher), "--replay", str(last), "--check"], capture_output=True,
                              text=True, timeout=60, stdin=subprocess.DEVNULL, env={**os.environ, "HOME": str(self.home)})
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertRegex(done.stdout, r"^.*/last\.zigzo: Classic, final score \d+; the recording ran to its end\n$")


if __name__ == "__main__":
    CMAKE, BUILD, SOURCE, VERSION = sys.argv[1:5]
    # The year of this version, from the first line of NEWS: "Zigzo VERSION (YYYY-MM-DD)".
    VERSION_YEAR = (pathlib.Path(SOURCE) / "NEWS").read_text().split("\n", 1)[0].split("(")[1][:4]
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[5:]], exit=False).result
    everything_skipped = result.testsRun > 0 and len(result.skipped) == result.testsRun
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
