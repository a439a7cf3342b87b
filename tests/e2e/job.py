#!/usr/bin/env python3
"""Runs a command as a shell with job control runs a job: in a process group of its own, put in
the terminal's foreground, while this process waits in its own group of the same session.

Only then can the command stop itself (Ctrl+Z): the system ignores a stop for a process group with
no parent outside it in the session, which is what a command started by a shell without job control
(sh -c, a tmux pane's command) is in. Unlike a shell, this waits only for the command's end, never
for its stop, so the command stays stopped until someone sends it SIGCONT.

With --take-back it does what an interactive shell does when its job stops: it takes the terminal's
foreground back (so the stopped command is in the background, as after Ctrl+Z in bash) and waits on.

Usage: job.py [--take-back] COMMAND [ARGS...]; exits with the command's status (128 + N for a signal N).
"""
import os
import signal
import sys

take_back = sys.argv[1] == "--take-back"
command = sys.argv[2:] if take_back else sys.argv[1:]
terminal = sys.stdin.fileno()
signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # this process hands the foreground on and takes it back
child = os.fork()
if child == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(terminal, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(command[0], command)
try:
    os.setpgid(child, child)  # also here, whichever of the two runs first
except PermissionError:
    pass  # the child has already done it and started the command
while True:
    _, status = os.waitpid(child, os.WUNTRACED if take_back else 0)
    if not os.WIFSTOPPED(status):
        break
    os.tcsetpgrp(terminal, os.getpgrp())
os.tcsetpgrp(terminal, os.getpgrp())
sys.exit(os.waitstatus_to_exitcode(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
