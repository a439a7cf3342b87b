#!/usr/bin/env python3
"""Reliability of the real zigzo binary at its terminal: every signal that ends the process gives the
terminal back first and still ends it by that signal; a terminal whose output is stopped still lets
the game end; a stopped game ended from the shell (kill %1, bg) is not taken back; escape sequences
cut by a slow link stay sequences; a paste of 10 MB; a storm of resizes; Ctrl+Z while the output is
stopped.

Usage: terminal_faults_test.py BINARY SCORE_FILE [unittest names...]
"""
import os
import signal
import sys
import termios
import time
import unittest

import reliability_test
from reliability_test import LEAVE, OLD_FILE, YEAR, Reliability, child_of, classic_entries, process_state

HERE = os.path.dirname(os.path.abspath(__file__))

# Signals whose default action ends the process, sent from outside at the menu.
ENDING_SIGNALS = ["USR1", "USR2", "ALRM", "VTALRM", "PROF", "IO", "PWR", "STKFLT", "SYS", "TRAP", "PIPE",
                  "QUIT", "RTMIN", "RTMAX"]
# Ways to end the game while its output is stopped: a signal, or Ctrl+C typed (None).
BLOCKED_CASES = {"sigterm": signal.SIGTERM, "sighup": signal.SIGHUP, "sigint": signal.SIGINT, "ctrl_c": None}
# What the shell sends a stopped job: kill %1, kill -HUP %1 (each then SIGCONT), bg (SIGCONT alone).
STOPPED_JOB_CASES = {"kill": [signal.SIGTERM, signal.SIGCONT], "kill_hup": [signal.SIGHUP, signal.SIGCONT],
                     "bg": [signal.SIGCONT]}
PASTE_BYTES = 10 * 1024 * 1024


def proc_field(pid, name, file="status"):
    with open(f"/proc/{pid}/{file}") as lines:
        for line in lines:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise AssertionError(f"no {name} in /proc/{pid}/{file}")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def foreground_group(pid):
    """The foreground process group of the process's terminal."""
    with open(f"/proc/{pid}/stat") as stat:
        return int(stat.read().rsplit(")", 1)[1].split()[5])


def sanitized():
    with open(reliability_test.BINARY, "rb") as binary:
        return b"__asan_init" in binary.read()


class TerminalFaults(Reliability):
    score_file = OLD_FILE
    # No core files of the signals that dump one; the stopped-job cases run as an interactive shell
    # runs a job; the CPU limit comes due just after the game has started.
    options = {f"test_sig{name.lower()}_gives_the_terminal_back": {"before": "ulimit -c 0"}
               for name in ENDING_SIGNALS}
    options.update({f"test_{case}_of_a_stopped_game_ends_it":
                    {"wrapper": f"python3 {os.path.join(HERE, 'job.py')} --take-back"} for case in STOPPED_JOB_CASES})
    options["test_ctrl_z_stops_a_game_whose_output_is_stopped"] = {"wrapper": f"python3 {os.path.join(HERE, 'job.py')}"}
    options["test_a_cpu_time_limit_gives_the_terminal_back"] = {
        "before": "ulimit -c 0; ulimit -S -t 1", "wrapper": f"python3 {os.path.join(HERE, 'spend_cpu.py')} 0.8"}

    def at_the_menu(self):
        self.game.wait_for("Press either C or L", view=self.game.cells)
        return self.game.pid()

    def signal_ends(self, name):
        number = getattr(signal, "SIG" + name)
        os.kill(self.at_the_menu(), number)
        self.assert_terminal_given_back(128 + number)

    def test_a_cpu_time_limit_gives_the_terminal_back(self):
        pid = self.at_the_menu()
        # Input to chew on, until the limit ends the game.
        self.paste(b"x" * PASTE_BYTES)
        deadline = time.monotonic() + 20
        while os.path.exists(f"/proc/{pid}") and process_state(pid) != "Z" and time.monotonic() < deadline:
            time.sleep(0.05)
        # What the paste still sends after the end is the shell's to echo, so its screen is not read.
        self.assertEqual(self.game.wait_for_exit(), 128 + signal.SIGXCPU)
        self.assertEqual(self.game.stty("before"), self.game.stty("after"), "the terminal's settings changed")
        cursor = self.game.tmux("display-message", "-p", "-t", "game", "#{cursor_flag}").strip()
        self.assertEqual(cursor, "1", "the cursor is hidden")
        self.assert_clean_output()

    def ends_while_blocked(self, sent):
        game = self.game
        game.wait_for("Press either C or L", view=game.cells)
        game.send("C")
        game.wait_for("THE ZIGZO GAME", view=game.cells)
        pid = game.pid()
        terminal = os.open(game.tty(), os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, terminal)
        self.addCleanup(termios.tcflow, terminal, termios.TCOON)
        game.send("X")  # on the move: every step is output the terminal does not take
        termios.tcflow(terminal, termios.TCOOFF)
        time.sleep(0.4)
        self.assertNotEqual(process_state(pid), "Z", "the game ended before the output stopped")
        sent_before = len(game.output())
        started = time.monotonic()
        if sent is None:
            game.press("C-c")
        else:
            os.kill(pid, sent)
        # Ended: the give-back has gone out (the process may take a moment more to go).
        while LEAVE not in game.output()[sent_before:]:
            self.assertLess(time.monotonic() - started, 1.0, "the game did not end within a second")
            time.sleep(0.01)
        self.assert_terminal_given_back()

    def test_ctrl_z_stops_a_game_whose_output_is_stopped(self):
        """Ctrl+Z on the move while the terminal takes no output: the game used to wait in its write
        until the output resumed, and only then stop."""
        game = self.game
        game.wait_for("Press either C or L", view=game.cells)
        game.send("C")
        game.wait_for("THE ZIGZO GAME", view=game.cells)
        pid = child_of(game.pid())
        terminal = os.open(game.tty(), os.O_RDWR | os.O_NOCTTY)
        self.addCleanup(os.close, terminal)
        self.addCleanup(termios.tcflow, terminal, termios.TCOON)
        game.send("X")
        termios.tcflow(terminal, termios.TCOOFF)
        time.sleep(0.4)
        self.assertEqual(process_state(pid), "S", "the game was meant to wait for the terminal")
        sent_before = len(game.output())
        game.press("C-z")
        started = time.monotonic()
        while process_state(pid) != "T":
            self.assertLess(time.monotonic() - started, 1.0, "the game did not stop within a second")
            time.sleep(0.01)
        self.assertEqual(game.stty_now(), game.stty("before"), "stopped, the terminal is not as it was")
        self.assertIn(LEAVE, game.output()[sent_before:], "the terminal was not given back")

        os.kill(pid, signal.SIGCONT)
        game.wait_for("THE ZIGZO GAME", view=game.cells)  # drawn again whole, raw again
        self.assertIn("-icanon", game.stty_now().split())
        game.press("C-c")
        self.assert_terminal_given_back()

    def stopped_job_ends(self, signals):
        game = self.game
        game.wait_for("Press either C or L", view=game.cells)
        pid = child_of(game.pid())
        game.press("C-z")
        deadline = time.monotonic() + 5
        while process_state(pid) != "T" or foreground_group(pid) == os.getpgid(pid):  # the shell's turn
            self.assertLess(time.monotonic(), deadline, "the game did not stop, or the shell kept it in front")
            time.sleep(0.05)
        for number in signals:
            os.kill(pid, number)
        self.assert_terminal_given_back()

    def test_a_sequence_cut_by_a_slow_link_stays_a_sequence(self):
        """At the menu, C starts a game: the C of a cut Right arrow (ESC [ C) must not."""
        self.at_the_menu()
        for first, gap, rest in [(b"\x1b", 0.04, b"[C"), (b"\x1b[", 0.4, b"C"), (b"\x1b[1;", 0.4, b"5C"),
                                 (b"\x1bO", 0.4, b"C")]:
            self.game.send_bytes(first)
            time.sleep(gap)
            self.game.send_bytes(rest)
            time.sleep(0.3)
            shown = "\n".join(self.game.cells())
            self.assertIn("Press either C or L", shown, f"{first + rest!r} cut after {first!r}")
        self.game.press("C-c")
        self.assert_terminal_given_back()

    def test_cut_arrows_at_the_name_prompt_and_a_lone_esc(self):
        game = self.game
        game.play_to_name_prompt()
        game.send("ZZZ")
        game.wait_for("name: ZZZ", view=game.cells)
        game.press("Escape")  # alone: the line goes, at once to a person
        started = time.monotonic()
        while "name: ZZZ" in "\n".join(game.cells()):
            self.assertLess(time.monotonic() - started, 0.5, "a lone Esc took too long")
            time.sleep(0.02)
        game.send("ABC")
        game.send_bytes(b"\x1b")
        time.sleep(0.04)
        game.send_bytes(b"[D")  # Left erases the C
        game.send_bytes(b"\x1b[")
        time.sleep(0.4)
        game.send_bytes(b"D")  # and the B
        game.send("Q")
        game.wait_for("name: AQ", view=game.cells)
        game.press("Enter")
        game.wait_for("High Scores - Classic", view=game.cells)
        self.assertIn(f"AQ ({YEAR})", [name for name, _ in classic_entries(game.score_path.read_bytes())])
        game.send(" ")
        self.quit_through_the_closing_screen()

    def paste(self, data):
        buffer = self.game.dir / "paste.bin"
        buffer.write_bytes(data)
        self.game.tmux("load-buffer", "-b", "paste", str(buffer))
        self.game.tmux("paste-buffer", "-b", "paste", "-d", "-t", "game")

    def test_a_paste_of_ten_megabytes(self):
        """Ten megabytes of keys that do nothing at the menu, then Q: memory stays small, the game
        takes the paste in seconds and answers the Q typed after it at once."""
        pid = self.at_the_menu()
        memory, cpu, read = proc_field(pid, "VmHWM"), cpu_seconds(pid), proc_field(pid, "rchar", "io")
        started = time.monotonic()
        self.paste(b"x" * PASTE_BYTES)
        while proc_field(pid, "rchar", "io") - read < PASTE_BYTES:
            self.assertLess(time.monotonic() - started, 20, "the paste was not read in 20 s")
            time.sleep(0.02)
        taken = time.monotonic() - started
        time.sleep(1)  # the keys that did fit in the queue are taken; a key into a full queue is dropped
        self.game.send("Q")
        self.game.wait_for("Press enter to finish", timeout=3, view=self.game.cells)
        grown, spent = proc_field(pid, "VmHWM") - memory, cpu_seconds(pid) - cpu
        print(f"\n10 MB paste: read in {taken:.2f} s, {spent:.2f} s of CPU, peak memory +{grown} KiB",
              file=sys.stderr)
        if not sanitized():  # the sanitizer keeps freed memory in quarantine
            self.assertLess(grown, 8 * 1024, "the paste took too much memory")
        self.game.press("Enter")
        self.assert_terminal_given_back()

    def test_a_storm_of_resizes_is_two_redraws(self):
        """500 SIGWINCH a second for a second: the bytes of two redraws (its first resize and its
        last), not of 500."""
        pid = self.at_the_menu()
        time.sleep(0.3)
        before = len(self.game.output())
        os.kill(pid, signal.SIGWINCH)
        time.sleep(0.5)
        one = len(self.game.output()) - before
        self.assertGreater(one, 1000, "one resize redraws the whole screen")
        before = len(self.game.output())
        for _ in range(500):
            os.kill(pid, signal.SIGWINCH)
            time.sleep(0.002)
        time.sleep(0.5)
        storm = len(self.game.output()) - before
        print(f"\n500 resizes: {storm} bytes sent (one redraw: {one})", file=sys.stderr)
        self.assertLessEqual(storm, 10 * one)
        self.game.wait_for("Press either C or L", view=self.game.cells)
        self.game.press("C-c")
        self.assert_terminal_given_back()


for _name in ENDING_SIGNALS:
    setattr(TerminalFaults, f"test_sig{_name.lower()}_gives_the_terminal_back",
            lambda self, n=_name: self.signal_ends(n))
for _case, _sent in BLOCKED_CASES.items():
    setattr(TerminalFaults, f"test_{_case}_ends_a_game_whose_output_is_stopped",
            lambda self, s=_sent: self.ends_while_blocked(s))
for _case, _signals in STOPPED_JOB_CASES.items():
    setattr(TerminalFaults, f"test_{_case}_of_a_stopped_game_ends_it",
            lambda self, s=_signals: self.stopped_job_ends(s))


if __name__ == "__main__":
    reliability_test.BINARY, reliability_test.SCORE_FILE = sys.argv[1], sys.argv[2]
    result = unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]], exit=False).result
    everything_skipped = result.testsRun > 0 and len(result.skipped) == result.testsRun
    sys.exit(0 if result.wasSuccessful() and not everything_skipped else 77 if everything_skipped else 1)
