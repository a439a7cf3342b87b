"""Runs inside gdb attached to the game (gdb -p PID -batch -nx -x stop_save.py): lets the game run on
until its save reaches one point, and there sends the game a signal, from outside, as the system or
a user would. The game is held at that point until the signal is on its way.

    ZIGZO_STOP    write:N   the N-th write into the new file, before it is made
                  fsync     the flush of the new file to the disk, before it is made
                  rename    the rename of the new file over the old one, before it is made
                  renamed   the same rename, just after it was made
    ZIGZO_SIGNAL  KILL, HUP, TERM ...

Prints "stopped at POINT" once it sent the signal. A signal that the game can handle is delivered
after gdb has let go of it, so the game goes on from the same point.
"""
import os
import signal

import gdb

stop = os.environ["ZIGZO_STOP"]
signal_name = os.environ["ZIGZO_SIGNAL"]
number = getattr(signal, "SIG" + signal_name)

gdb.execute("set pagination off")
gdb.execute("set confirm off")
gdb.execute("handle all nostop noprint pass")
gdb.execute("catch syscall openat write fsync rename renameat renameat2")
pid = gdb.selected_inferior().pid


def register(name):
    return int(gdb.parse_and_eval(f"(long)${name}"))


# At a stop for a system call, orig_rax holds its number; rax holds -ENOSYS on the way in and the
# result on the way out.
CALLS = {257: "openat", 1: "write", 74: "fsync", 82: "rename", 264: "renameat", 316: "renameat2"}
ENOSYS = 38

new_file = None
writes = 0
print("watching", flush=True)
while gdb.selected_inferior().pid != 0:
    gdb.execute("continue", to_string=True)
    if gdb.selected_inferior().pid == 0:
        print("the game ended without saving", flush=True)
        break
    call = CALLS.get(register("orig_rax"))
    entering = register("rax") == -ENOSYS
    if call == "openat":
        if not entering and register("rax") >= 0:
            path = gdb.parse_and_eval("(const char *)$rsi").string()
            if os.path.basename(path).startswith(".ZIGZO4.HST."):
                new_file = register("rax")
        continue
    if new_file is None:
        continue
    point = None
    if call == "write" and entering and register("rdi") == new_file:
        writes += 1
        point = f"write:{writes}"
    elif call == "fsync" and entering and register("rdi") == new_file:
        point = "fsync"
    elif call and call.startswith("rename"):
        point = "rename" if entering else "renamed"
    if point == stop:
        os.kill(pid, number)
        print(f"stopped at {point}; sent SIG{signal_name}", flush=True)
        break

if number != signal.SIGKILL:
    gdb.execute("delete")
    gdb.execute("detach")
