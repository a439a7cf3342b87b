#!/usr/bin/env python3
"""The recordings the real zigzo binary writes at the end of a session, in tmux: never through a link
another user planted, never in another user's folder that others may write, never a shared temporary
name between sessions ending at once, and the pruning of replays/ taking only the recordings the
game wrote. Each session goes from the title to the closing screen and ends there; the files around
it are what another user of a shared scores folder (mode 1777) could have made.

Usage: safe_write_test.py BINARY SCORE_FILE [unittest names...]
"""
import os
import shutil
import sys
import threading
import unittest

from tmux_game import GameTest, TmuxGame

BINARY = SCORE_FILE = None
NOBODY = 65534
NOTES = b"the player's own notes\n"
# Gone from the shipped tables (their best is far below), so the session's pruning removes such a
# recording of the game's.
GONE = "classic-999-2002-01-01-000000.zigzo"


def is_recording(path):
    with open(path, "rb") as f:
        return f.read(13) == b"zigzo-replay "


class SafeWrites(GameTest):
    def start(self, *args, name=None, data="shared"):
        """A session held until go(), in its own folder's data folder, with the shipped tables."""
        self.game = TmuxGame(BINARY, name or self._testMethodName, data=data, args=args, hold=True)
        self.addCleanup(self.game.close)
        shutil.copyfile(SCORE_FILE, self.game.score_path)
        return self.game

    def shared_folder(self):
        """The data folder as players of one machine share it, and a file of the player's outside."""
        self.game.dir.chmod(0o755)
        self.game.data.chmod(0o1777)
        self.mine = self.game.dir / "mine.txt"
        self.mine.write_bytes(NOTES)

    def end_the_session(self, game=None):
        game = game or self.game
        game.wait_for("Press either C or L", view=game.cells)
        game.send("Q")
        game.wait_for("Press enter to finish", view=game.cells)
        game.press("Enter")

    def stderr(self, game=None):
        return ((game or self.game).dir / "stderr.txt").read_text()

    def ended(self, status=0):
        """The session's end: status 0, the terminal given back; what it said on stderr."""
        self.assert_terminal_given_back(status)
        return self.stderr()

    def as_nobody(self, *paths):
        for path in paths:
            os.lchown(path, NOBODY, NOBODY)

    def need_root(self):
        if os.geteuid() != 0:
            self.skipTest("only root can make the files of another user")

    def test_another_users_open_replays_folder_with_a_planted_link(self):
        """In the shared scores folder another user made replays/ (0777, not sticky) and a link in it
        where the recording's temporary file used to go, to a file of the player's."""
        self.need_root()
        self.start("--replays", "replays")
        self.shared_folder()
        replays = self.game.data / "replays"
        replays.mkdir()
        replays.chmod(0o777)
        (replays / "last.zigzo.part").symlink_to(self.mine)
        self.as_nobody(replays, replays / "last.zigzo.part")
        self.game.go()
        self.end_the_session()
        said = self.ended()
        self.assertEqual(self.mine.read_bytes(), NOTES, "the recording went through the link")
        self.assertEqual(sorted(os.listdir(replays)), ["last.zigzo.part"], "something of the player's is in it")
        self.assertEqual(said, "zigzo: the recording was not kept: replays is a folder of another user's that "
                               "others may write in\n")

    def test_record_beside_another_users_link_in_a_sticky_folder(self):
        """--record S/g.zigzo in a sticky folder of another user's, who put a link at S/g.zigzo.part to
        a file of the player's: the kernel's own guard lets the folder's owner's links be followed."""
        self.need_root()
        self.start("--record", "g.zigzo")
        self.shared_folder()
        self.as_nobody(self.game.data)
        (self.game.data / "g.zigzo.part").symlink_to(self.mine)
        self.as_nobody(self.game.data / "g.zigzo.part")
        self.game.go()
        self.end_the_session()
        self.assertEqual(self.ended(), "")
        self.assertEqual(self.mine.read_bytes(), NOTES, "the recording went through the link")
        record = self.game.data / "g.zigzo"
        self.assertFalse(record.is_symlink(), "the planted link was renamed into the recording's place")
        self.assertTrue(is_recording(record))
        self.assertEqual(sorted(os.listdir(self.game.data)), ["ZIGZO4.HST", "g.zigzo", "g.zigzo.part"])

    def test_record_onto_another_users_link_is_one_line(self):
        """Another user's link at the --record file itself: not followed, not replaced, one line."""
        self.need_root()
        self.start("--record", "g.zigzo")
        self.shared_folder()
        (self.game.data / "g.zigzo").symlink_to(self.mine)
        self.as_nobody(self.game.data / "g.zigzo")
        self.game.go()
        self.end_the_session()
        self.assertEqual(self.ended(), "zigzo: the recording was not saved: cannot write g.zigzo: Permission denied\n")
        self.assertEqual(self.mine.read_bytes(), NOTES)
        self.assertTrue((self.game.data / "g.zigzo").is_symlink())

    def test_a_record_that_cannot_be_written_names_the_reason(self):
        self.start("--record", "nowhere/g.zigzo")
        self.game.go()
        self.end_the_session()
        self.assertEqual(self.ended(), "zigzo: the recording was not saved: cannot write nowhere/g.zigzo: "
                                       "No such file or directory\n")

    def test_sessions_ending_at_once_keep_their_recordings(self):
        """Six sessions in one folder, all at the closing screen, released together: each writes
        replays/last.zigzo, none in another's way."""
        count = 6
        shared = self.start("--replays", "replays", name="first").data
        games = [self.game]
        for number in range(1, count):
            games.append(TmuxGame(BINARY, f"{self._testMethodName}-{number}", data=str(shared),
                                  args=("--replays", "replays"), hold=True))
            self.addCleanup(games[-1].close)
        for game in games:
            game.go()
        for game in games:
            game.wait_for("Press either C or L", view=game.cells)
            game.send("Q")
            game.wait_for("Press enter to finish", view=game.cells)
        gate = threading.Barrier(count)

        def release(game):
            gate.wait()
            game.press("Enter")
        threads = [threading.Thread(target=release, args=(game,)) for game in games]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for game in games:
            self.assertEqual(game.wait_for_exit(), 0)
        self.assertEqual([self.stderr(game) for game in games], [""] * count)
        self.assertEqual(sorted(os.listdir(shared / "replays")), ["last.zigzo"])
        self.assertTrue(is_recording(shared / "replays" / "last.zigzo"))

    def test_pruning_takes_only_the_recordings_the_game_wrote(self):
        """replays/ holds, under names of recordings gone from the tables: an empty folder, a folder
        with a file in it, a link to a file of the player's, and one recording the game wrote."""
        self.start("--replays", "replays")
        replays = self.game.data / "replays"
        replays.mkdir()
        mine = self.game.dir / "mine.txt"
        mine.write_bytes(NOTES)
        (replays / "classic-998-2002-01-01-000000.zigzo").mkdir()
        (replays / "classic-997-2002-01-01-000000.zigzo").mkdir()
        (replays / "classic-997-2002-01-01-000000.zigzo" / "inside.txt").write_bytes(NOTES)
        (replays / "classic-996-2002-01-01-000000.zigzo").symlink_to(mine)
        (replays / GONE).write_bytes(b"zigzo-replay 2 a recording of the game's\n")
        self.game.go()
        self.end_the_session()
        self.assertEqual(self.ended(), "")
        self.assertEqual(sorted(os.listdir(replays)),
                         ["classic-996-2002-01-01-000000.zigzo", "classic-997-2002-01-01-000000.zigzo",
                          "classic-998-2002-01-01-000000.zigzo", "last.zigzo"])
        self.assertEqual(mine.read_bytes(), NOTES)
        self.assertEqual(os.listdir(replays / "classic-997-2002-01-01-000000.zigzo"), ["inside.txt"])

    def test_pruning_never_goes_through_a_replays_link(self):
        """replays is a link to another folder, which holds a file named like a recording gone from
        the tables: the session's recording goes there, and the file stays."""
        self.start("--replays", "replays")
        elsewhere = self.game.dir / "elsewhere"
        elsewhere.mkdir()
        (elsewhere / GONE).write_bytes(NOTES)
        (self.game.data / "replays").symlink_to(elsewhere)
        self.game.go()
        self.end_the_session()
        self.assertEqual(self.ended(), "")
        self.assertEqual((elsewhere / GONE).read_bytes(), NOTES, "removed through the link")
        self.assertTrue(is_recording(elsewhere / "last.zigzo"))


if __name__ == "__main__":
    BINARY, SCORE_FILE = sys.argv[1], sys.argv[2]
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False).result
    everything_skipped = result.testsRun > 0 and len(result.skipped) == result.testsRun
    sys.exit(77 if everything_skipped and result.wasSuccessful() else 0 if result.wasSuccessful() else 1)
