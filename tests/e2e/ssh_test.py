#!/usr/bin/env python3
"""A public Zigzo server on the distribution's real sshd (tests/e2e/ssh_server.py: loopback, an
unprivileged port, its own configuration and host key, a private mount namespace over a copy of
/etc), played by ssh clients in tmux: the slots and "server full", names entered at once, hostile
clients, every way a connection drops, watching a game live, and the idle limit. After every case no
process of the guest account and no slot may be left.

Usage: ssh_test.py ZIGZO_SSH LAUNCHER DIST_SSH ZIGZO [unittest names...]
"""
import fcntl
import os
import pathlib
import re
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import unittest

from ssh_server import SshServer
from tmux_game import TmuxGame

ZIGZO_SSH = LAUNCHER = DIST_SSH = ZIGZO = None


class SshTest(unittest.TestCase):
    idle_quit = "10"

    def setUp(self):
        self.server = SshServer(ZIGZO_SSH, LAUNCHER, DIST_SSH, slots=3, watchers=3, idle_quit=self.idle_quit)
        self.clients = []

    def tearDown(self):
        for client in self.clients:
            client.close()
        left = self.server.wait_until_empty()
        logs = self.server.logs()
        self.server.close()
        self.assertEqual(left, [], "the guest's processes or slots were left behind\n" + logs[-3000:])

    def guest(self, name, options=(), command=None, env=None, before="", wrapper="", columns=80, rows=25):
        """An ssh client in a tmux pane of its own."""
        line = self.server.client(options, command)
        client = TmuxGame(line[0], name, args=line[1:], env=env, before=before, wrapper=wrapper,
                          columns=columns, rows=rows)
        self.clients.append(client)
        return client

    def drop(self, client):
        """The connection cut without a word: the client killed."""
        os.kill(client.pid(), signal.SIGKILL)

    def assert_everything_ends(self):
        self.assertEqual(self.server.wait_until_empty(), [], self.server.logs()[-3000:])


class Slots(SshTest):
    def test_the_guest_past_the_cap_sees_server_full_at_once_and_every_slot_frees_when_they_go(self):
        players = [self.guest(f"player{i}") for i in range(3)]
        for player in players:
            player.wait_for("Press either C or L", timeout=20, view=player.cells)
        self.assertEqual(self.server.slots_taken(), 3)
        started = time.monotonic()
        late = self.guest("late")
        shown = late.wait_for("server full", timeout=10)
        waited = time.monotonic() - started
        self.assertIn("Zigzo: server full, 3 playing, try later.", shown)
        self.assertEqual(late.wait_for_exit(), 1)
        # From the ssh command to the line: the handshake on loopback and zigzo-ssh's look at the slots.
        print(f"[ figure   ] server full shown {waited:.3f} s after the ssh command", file=sys.stderr)
        self.assertLess(waited, 1.0)

        players[0].send("Q")
        players[0].wait_for("Press enter to finish", view=players[0].cells)
        players[0].press("Enter")
        self.assertEqual(players[0].wait_for_exit(), 0)
        for player in players[1:]:
            player.close()
        self.assert_everything_ends()
        self.assertEqual(len(self.server.recordings()), 3, "one recording per connection")
        again = self.guest("again")
        again.wait_for("Press either C or L", timeout=20, view=again.cells)


class Commands(SshTest):
    def test_a_guests_own_command_runs_nothing_and_the_game_needs_a_terminal(self):
        cases = [
            # ssh's options, the guest's command, what it says
            ((), "id; cat /etc/passwd", "This server plays Zigzo: 'ssh HOST' plays, 'ssh -t HOST watch' watches"),
            (("-T",), None, "Zigzo needs a terminal: 'ssh -t HOST'."),
            (("-T",), "watch", "Zigzo needs a terminal: 'ssh -t HOST watch'."),
        ]
        for options, command, said in cases:
            with self.subTest(command=command, options=options):
                done = subprocess.run(self.server.client(options, command), capture_output=True, text=True,
                                      timeout=30, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, said + ("\n" if said.endswith(".") else " the games in progress.\n"))
                self.assertNotIn("uid=", done.stdout + done.stderr)
        self.assert_everything_ends()


class Names(SshTest):
    def test_names_entered_at_once_all_reach_the_tables(self):
        players = [self.guest(f"namer{i}") for i in range(3)]
        scores = [None] * 3
        failures = []

        def play(i):
            try:
                scores[i] = players[i].play_to_name_prompt(score=25, attempts=6)
            except AssertionError as e:
                failures.append(str(e))
        threads = [threading.Thread(target=play, args=(i,)) for i in range(3)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(failures, [])
        names = ["ANNA", "BORIS", "CLEO"]
        for player, name in zip(players, names):
            player.send(name)
        for player in players:
            player.press("Enter")
        for player in players:
            player.wait_for("High Scores - Levels", view=player.cells)
        tables = (self.server.home / "scores" / "ZIGZO4.HST").read_bytes().decode("latin-1")
        year = time.strftime("%Y")
        for name, score in zip(names, scores):
            self.assertIn(f"{name} ({year})\r\n {score} \r\n", tables)
        for player in players:
            player.close()


class Hostile(SshTest):
    def test_odd_terminals_and_locales_all_show_the_title_and_quit_cleanly(self):
        cases = [
            ("TERM unset", {}, "env -u TERM", ""),
            ("TERM dumb", {"TERM": "dumb"}, "", ""),
            ("TERM unknown", {"TERM": "zigzo-unknown-terminal"}, "", ""),
            ("TERM 1 KB long", {"TERM": "x" * 1024}, "", ""),
            ("LANG that does not exist", {"LANG": "xx_YY.NOTACHARSET", "LC_ALL": "qq_QQ"}, "", ""),
        ]
        for name, env, wrapper, before in cases:
            with self.subTest(name):
                client = self.guest("odd", env=env, wrapper=wrapper, before=before)
                client.wait_for_any(["Press either C or L", "P r e s s"], timeout=20)
                client.send("Q")
                client.wait_for_any(["Press enter to finish", "P r e s s   e n t e r"], timeout=10)
                client.press("Enter")
                self.assertEqual(client.wait_for_exit(), 0, "\n".join(client.screen()))
                client.close()
                self.clients.remove(client)
                self.assert_everything_ends()

    def test_windows_of_no_size_and_of_5000_by_5000_play_and_quit(self):
        for size in ("0 0", "5000 5000"):
            with self.subTest(size):
                rows, columns = size.split()
                client = self.guest("size", before=f"stty rows {rows} cols {columns}")
                time.sleep(3)
                self.assertEqual(len(self.server.games()), 1, "the game is not running")
                # Blind: Q at the title, Enter on the closing screen.
                client.send("Q")
                time.sleep(1)
                client.press("Enter")
                self.assertEqual(client.wait_for_exit(), 0, "\n".join(client.screen()))
                client.close()
                self.clients.remove(client)
                self.assert_everything_ends()

    def test_resizes_every_10_ms_in_play(self):
        client = self.guest("resizer")
        client.play_until(score=3)
        # Straight on the client's terminal (tmux passes a pane's sizes on at most every quarter
        # of a second): each size a SIGWINCH to ssh, which sends it on to sshd at once.
        until = time.monotonic() + 3
        sizes = [(80, 25), (100, 40), (41, 25), (79, 24), (0, 0), (5000, 5000)]
        i = 0
        fd = os.open(client.tty(), os.O_RDWR | os.O_NOCTTY)
        try:
            while time.monotonic() < until:
                columns, rows = sizes[i % len(sizes)]
                fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
                i += 1
                time.sleep(0.01)
            fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        finally:
            os.close(fd)
        self.assertGreater(i, 100)
        self.assertEqual(len(self.server.games()), 1, "the game is not running")
        client.resize(80, 25)
        client.crash()
        client.wait_for("PRESS SPACE", timeout=20, view=client.cells)
        client.send(" ")
        client.wait_for_any(["High Scores - Levels", "Please enter your name:"], timeout=10, view=client.cells)
        client.close()

    def test_a_client_that_stops_reading_holds_nothing_up_and_plays_on(self):
        # 15 s, not 60: by then every buffer on the way (the pane's, ssh's, the socket's, sshd's, the
        # pty's) has long been full and the game waits on its output; at 60 s sshd's keep-alive
        # (15 s x 4) would cut the connection, which the dropped-connection cases show.
        client = self.guest("stopper")
        client.play_until(score=3)
        client.crash()  # the zigzo runs on while nobody reads
        pid = client.pid()
        os.kill(pid, signal.SIGSTOP)
        try:
            time.sleep(15)
            self.assertEqual(len(self.server.games()), 1, "the game ended while its client was stopped")
        finally:
            os.kill(pid, signal.SIGCONT)
        client.wait_for("PRESS SPACE", timeout=30, view=client.cells)
        client.send(" ")
        client.wait_for_any(["High Scores - Levels", "Please enter your name:"], timeout=10, view=client.cells)
        client.close()


class Drops(SshTest):
    def test_a_connection_dropped_in_every_state_leaves_its_recording_and_nothing_else(self):
        def title(c):
            c.wait_for("Press either C or L", timeout=20, view=c.cells)

        def play(c):
            title(c)
            c.play_until(score=5)

        def name_prompt(c):
            title(c)
            c.play_to_name_prompt(score=25, attempts=6)

        def tables(c):
            title(c)
            c.play_until(score=3)
            c.crash()
            c.wait_for("PRESS SPACE", timeout=20, view=c.cells)
            c.send(" ")
            shown = c.wait_for_any(["High Scores - Levels", "Please enter your name:"], view=c.cells)
            if "Please enter your name:" in shown:
                c.send("DROP")
                c.press("Enter")
                c.wait_for("High Scores - Levels", view=c.cells)

        for state in (title, play, name_prompt, tables):
            with self.subTest(state.__name__):
                before = set(self.server.recordings())
                client = self.guest("drop")
                state(client)
                self.drop(client)
                self.assert_everything_ends()
                recording = set(self.server.recordings()) - before
                self.assertEqual(len(recording), 1)
                check = subprocess.run([ZIGZO, "--replay", str(recording.pop()), "--check"], capture_output=True,
                                       text=True, timeout=60, stdin=subprocess.DEVNULL)
                self.assertIn("the recording ran to its end", check.stdout, check.stderr)
                client.close()
                self.clients.remove(client)


# The pane's rows with their colours, as tmux keeps them.
def capture(client):
    return "\n".join(client.screen_with_attributes())


class Watching(SshTest):
    def test_a_watcher_sees_the_players_screens_cell_by_cell_a_second_later_at_most(self):
        player = self.guest("player")
        player.wait_for("Press either C or L", timeout=20, view=player.cells)
        watcher = self.guest("watcher", options=("-t",), command="watch")
        watcher.wait_for("games in progress", timeout=20, view=watcher.cells)
        watcher.wait_for(" 1  ", view=watcher.cells)
        watcher.send("1")
        # Joining: the screen the game stands at, at once.
        watcher.wait_for("Press either C or L", timeout=3, view=watcher.cells)

        seen = {"player": {}, "watcher": {}}  # screen -> when it first showed
        stop = threading.Event()

        def sample(name, client):
            while not stop.is_set():
                try:
                    shown = capture(client)
                except AssertionError:
                    return
                seen[name].setdefault(shown, time.monotonic())
                time.sleep(0.005)
        samplers = [threading.Thread(target=sample, args=("player", player)),
                    threading.Thread(target=sample, args=("watcher", watcher))]
        for s in samplers:
            s.start()
        try:
            player.send("C")
            player.steer(30)
            player.crash()
            player.wait_for("PRESS SPACE", timeout=20, view=player.cells)
            time.sleep(1.5)
            player.send(" ")
            player.wait_for_any(["High Scores - Levels", "Please enter your name:"], view=player.cells)
            time.sleep(1.5)
        finally:
            stop.set()
            for s in samplers:
                s.join()
        lags = []
        unknown = 0
        for shown, when in seen["watcher"].items():
            if "games in progress" in shown:
                continue
            first = seen["player"].get(shown)
            if first is None:
                unknown += 1
                continue
            lags.append(when - first)
        self.assertGreater(len(lags), 20, "too few of the watcher's screens were the player's")
        # A frame the player's pane showed for less than a sample's time may be missed on that side.
        self.assertLess(unknown, len(lags) / 5, f"{unknown} of the watcher's screens never showed to the player")
        lags.sort()
        print(f"[ figure   ] watcher behind the player: median {lags[len(lags) // 2]:.2f} s, "
              f"most {lags[-1]:.2f} s over {len(lags)} screens", file=sys.stderr)
        self.assertLess(lags[-1], 1.0 + 0.15, "a screen came to the watcher more than a second late")
        # The watcher follows to the game's end and its tables.
        watcher.wait_for_any(["High Scores - Levels", "Please enter your name:"], timeout=1, view=watcher.cells)
        watcher.send("Q")
        watcher.wait_for("games in progress", view=watcher.cells)
        watcher.send("Q")
        self.assertEqual(watcher.wait_for_exit(), 0)
        player.close()


    def test_a_watcher_dropped_at_the_list_or_in_a_game_frees_its_slot(self):
        player = self.guest("player")
        player.wait_for("Press either C or L", timeout=20, view=player.cells)
        for follows in (False, True):
            with self.subTest(follows=follows):
                watcher = self.guest("watcher", options=("-t",), command="watch")
                watcher.wait_for(" 1  ", timeout=20, view=watcher.cells)
                if follows:
                    watcher.send("1")
                    watcher.wait_for("Press either C or L", timeout=3, view=watcher.cells)
                self.assertEqual(self.server.slots_taken("watch-slots"), 1)
                self.drop(watcher)
                deadline = time.monotonic() + 15
                while self.server.slots_taken("watch-slots") and time.monotonic() < deadline:
                    time.sleep(0.1)
                self.assertEqual(self.server.slots_taken("watch-slots"), 0)
                self.assertEqual(len(self.server.games()), 1, "the player's game goes on")
        player.close()


class IdleLimit(SshTest):
    idle_quit = "0.1"  # six seconds

    def test_a_session_left_at_the_title_ends_at_the_limit_saying_why(self):
        client = self.guest("idle")
        client.wait_for("Press either C or L", timeout=20, view=client.cells)
        shown_at = time.monotonic()
        self.assertEqual(client.wait_for_exit(timeout=20), 0)
        lasted = time.monotonic() - shown_at
        self.assertGreater(lasted, 5.0)
        self.assertLess(lasted, 9.0)
        self.assertIn("zigzo: no key for 6 seconds, so the game ended", "\n".join(client.screen()) +
                      (client.dir / "stderr.txt").read_text())
        self.assert_everything_ends()


if __name__ == "__main__":
    ZIGZO_SSH, LAUNCHER, DIST_SSH, ZIGZO = sys.argv[1:5]
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[5:]])
