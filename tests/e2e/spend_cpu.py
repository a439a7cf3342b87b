#!/usr/bin/env python3
"""Spends CPU time until this process has used SECONDS of it, then runs the command in its place.
The CPU time a process has used stays with it across exec, so under `ulimit -t` the command's
limit comes due after it has itself used only a little more.

Usage: spend_cpu.py SECONDS COMMAND [ARGS...]
"""
import os
import sys
import time

seconds = float(sys.argv[1])
while time.process_time() < seconds:
    pass
os.execvp(sys.argv[2], sys.argv[2:])
