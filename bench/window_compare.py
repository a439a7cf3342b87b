#!/usr/bin/env python3
"""zigzo-window beside DOSBox at its own prompt and beside a floor window, in one run.

One Xvfb (1024 x 768, no window manager); in each round every program runs alone on it in turn, the
order turned by one each round: zigzo-window at its title screen, zigzo-window at the closing
screen's prompt (its text cursor blinking), Debian's DOSBox sitting at Z:\\> with its blinking cursor
(nothing run in it: its own shell, started with a config file written into a scratch folder: its
80 x 25 text screen unscaled, a 640 x 400 window like the game's, no sound, no joystick, autolock off)
and the floor
(bench/floor_window.c: a 640 x 400 SDL2 window that shows and hides one cursor-sized rectangle at
the VGA's cursor rhythm and does nothing else). Each is left to settle, then measured for a stretch
with nothing sent: its CPU (% of a core, /proc/PID/task/*/schedstat summed over its threads), its
wake-ups a second (voluntary context switches of all its threads), the X server's CPU over the same
interval (Xvfb's own schedstat), and its resident memory (VmRSS at the end). Figures are medians of
the rounds, each printed with Zigzo's ratio to DOSBox and to the floor of the same run.

With --wayland, zigzo-window is measured on Wayland too, in the same rounds: on weston (its X11
backend, on an Xvfb of its own of the same size; tests/e2e/xwindow.py's WestonServer), through SDL's
Wayland driver, the compositor's CPU counted where the X server's is; a second table gives those
figures beside the game's own on X11.

Usage: bench/window_compare.py --binary build/release/main/zigzo-window --floor FLOOR [--wayland] [--quick]
       (bench/compare.sh --window builds both and runs this)

A measurement, not a test: the exit status is 0 whenever the run completed. Python 3 standard library
only, with tests/e2e/xwindow.py for the X server, the keys and the screenshots.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "e2e"))
import xwindow  # noqa: E402
from bench_common import machine, process_stats  # noqa: E402

SETTLE_SECONDS = 1.0

# DOSBox as a purist would start it to sit at its prompt: Debian's defaults but for what the
# comparison rules out (sound, MIDI, joystick, serial ports, the pointer grab, the raised priority)
# and the 2x scaler (scaler=none leaves its 80 x 25 text screen at 640 x 400, the game's frame).
DOSBOX_CONF = """\
[sdl]
fullscreen=false
output=surface
autolock=false
priority=normal,normal
waitonerror=false
[dosbox]
machine=svga_s3
memsize=16
captures={captures}
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=auto
cputype=auto
cycles=auto
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[autoexec]
"""


class BenchError(Exception):
    pass


def window_geometry(server: xwindow.XServer, window: str) -> tuple[int, int, int, int]:
    """The window's x, y, width and height on the screen."""
    values = {}
    for line in server.run("xwininfo", "-id", window).splitlines():
        name, _, value = line.strip().partition(":")
        values[name] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


def find_window(server: xwindow.XServer, process: subprocess.Popen, name: str, timeout: float = 30.0) -> str:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise BenchError(f"{name} ended with status {process.returncode} before its window showed")
        found = server.run("xdotool", "search", "--onlyvisible", "--name", name, check=False).split()
        if found:
            return found[0]
        time.sleep(0.05)
    raise BenchError(f"no window named {name} showed")


def window_images(server: xwindow.XServer, window: str, count: int, every: float) -> list[bytes]:
    """The window's pixels in `count` screenshots `every` seconds apart."""
    x, y, width, height = window_geometry(server, window)
    images = []
    for _ in range(count):
        image = server.screenshot()
        images.append(b"".join(image.row(y + row, x, width).tobytes() for row in range(height)))
        time.sleep(every)
    return images


class Program:
    """One program on the X server, started for one measurement."""

    def __init__(self, process: subprocess.Popen, window: str, cleanup=None):
        self.process, self.window, self.cleanup = process, window, cleanup

    def close(self):
        xwindow.stop(self.process)
        if self.cleanup:
            self.cleanup()


def start_zigzo(server, binary, scores, at_closing_screen: bool, virtual_pad=None) -> Program:
    # 8-dot cells: a 640 x 400 window, as DOSBox and the floor have. With `virtual_pad` (the library
    # bench/virtual_pad.c builds) preloaded, SDL sees a gamepad plugged in.
    env = {"LD_PRELOAD": os.path.abspath(virtual_pad)} if virtual_pad else None
    game = xwindow.WindowGame(server, binary, scores, env, settings="cells = 8\n")
    try:
        game.wait_for("Press either C or L")
        if at_closing_screen:
            game.type("Q")
            game.wait_for("Press enter to finish")
    except BaseException:
        game.close()
        raise
    return Program(game.process, game.window, lambda: shutil.rmtree(game.dir, ignore_errors=True))


def start_dosbox(server, dosbox, workdir, notes) -> Program:
    home = tempfile.mkdtemp(prefix="dosbox-", dir=workdir)  # DOSBox keeps its own files in ~/.dosbox
    conf = pathlib.Path(home) / "dosbox.conf"
    conf.write_text(DOSBOX_CONF.format(captures=pathlib.Path(home) / "capture"))
    # DOSBox starts SDL's audio even with nosound (it opens no device then): the dummy driver keeps
    # it from looking for a sound server.
    process = subprocess.Popen([dosbox, "-conf", str(conf)], cwd=home,
                               env={**server.env, "HOME": home, "SDL_AUDIODRIVER": "dummy"},
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program = Program(process, "", lambda: shutil.rmtree(home, ignore_errors=True))
    try:
        program.window = find_window(server, process, "^DOSBox")
        # At its prompt once the window shows text; then the cursor blinks there on its own.
        deadline = time.monotonic() + 30
        while True:
            image = window_images(server, program.window, 1, 0)[0]
            if image.count(0) < len(image) * 0.999:
                break
            if time.monotonic() > deadline:
                raise BenchError("DOSBox's window stayed black")
            time.sleep(0.1)
        time.sleep(0.5)
        if "dosbox_blinks" not in notes:
            notes["dosbox_blinks"] = len(set(window_images(server, program.window, 8, 0.06))) > 1
    except BaseException:
        program.close()
        raise
    return program


def start_floor(server, floor) -> Program:
    process = subprocess.Popen([floor], env=server.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    program = Program(process, "")
    try:
        program.window = find_window(server, process, "^floor$")
    except BaseException:
        program.close()
        raise
    return program


def measure(server, program: Program, seconds: float) -> dict:
    """The program and the X server over `seconds` with nothing sent."""
    time.sleep(SETTLE_SECONDS)
    server_pid = server.process.pid
    before, server_before = process_stats(program.process.pid), process_stats(server_pid)
    time.sleep(seconds)
    after, server_after = process_stats(program.process.pid), process_stats(server_pid)
    if program.process.poll() is not None:
        raise BenchError(f"a program ended while measured (status {program.process.returncode})")
    elapsed = after["t"] - before["t"]
    return {"cpu": 100.0 * (after["run_ns"] - before["run_ns"]) / elapsed,
            "server_cpu": 100.0 * (server_after["run_ns"] - server_before["run_ns"]) / elapsed,
            "wakeups": (after["voluntary"] - before["voluntary"]) / (elapsed / 1e9),
            "rss_mib": after["rss_kib"] / 1024, "hwm_mib": after["hwm_kib"] / 1024, "threads": after["threads"],
            "window": program.window[2:] if isinstance(program.window, tuple)  # found on weston's desktop
            else window_geometry(server, program.window)[2:]}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--dosbox", default=shutil.which("dosbox") or "/usr/bin/dosbox")
    parser.add_argument("--scores", default=str(pathlib.Path(__file__).resolve().parent.parent / "data" / "ZIGZO4.HST"))
    parser.add_argument("--virtual-pad", help="bench/virtual_pad.c built: adds a row with a gamepad attached")
    parser.add_argument("--wayland", action="store_true", help="the game on weston too (Debian's weston)")
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    rounds, seconds = (1, 3.0) if args.quick else (3, 10.0)
    missing = xwindow.missing_tools()
    for name, path in (("zigzo-window", args.binary), ("the floor window", args.floor), ("dosbox", args.dosbox)):
        if not os.access(path, os.X_OK):
            missing.append(f"{name} ({path})")
    if args.wayland:
        missing += xwindow.weston_missing()
    if missing:
        print(f"window_compare: {', '.join(missing)} missing (tools/setup.sh test bench installs the tools)",
              file=sys.stderr)
        return 2

    names = ["Zigzo at the title", "Zigzo, the cursor blinking", "DOSBox", "floor"]
    PAD = "Zigzo at the title, a gamepad attached"
    if args.virtual_pad:
        names.append(PAD)
    ON_WAYLAND = ("Zigzo at the title, on Wayland", "Zigzo, the cursor blinking, on Wayland")
    if args.wayland:
        names += ON_WAYLAND
    results = {name: [] for name in names}
    notes = {}
    load = os.getloadavg()[0]
    print(f"window_compare: {rounds} round(s) of {', '.join(names)} "
          f"(about {rounds * (len(names) * seconds + 15):.0f} s)...",
          file=sys.stderr, flush=True)
    with tempfile.TemporaryDirectory(prefix="zigzo-window-compare-") as workdir:
        server = xwindow.XServer()
        compositor = xwindow.WestonServer() if args.wayland else None
        try:
            for r in range(rounds):
                for name in names[r % len(names):] + names[:r % len(names)]:
                    if name == "DOSBox":
                        program = start_dosbox(server, args.dosbox, workdir, notes)
                    elif name == "floor":
                        program = start_floor(server, os.path.abspath(args.floor))
                    elif name in ON_WAYLAND:
                        program = start_zigzo(compositor, args.binary, args.scores, name == ON_WAYLAND[1])
                    elif name == PAD:
                        program = start_zigzo(server, args.binary, args.scores, False, args.virtual_pad)
                    else:
                        program = start_zigzo(server, args.binary, args.scores, name != names[0])
                    try:
                        results[name].append(measure(compositor if name in ON_WAYLAND else server, program, seconds))
                    finally:
                        program.close()
        except (BenchError, AssertionError) as error:
            print(f"window_compare: {error}", file=sys.stderr)
            return 1
        finally:
            server.close()
            if compositor:
                compositor.close()

    def median(name, key):
        return statistics.median(r[key] for r in results[name])

    def ratio(a, b):
        return f"{a / b:.3g} x" if b else "-"

    sizes = {name: "{} x {}".format(*results[name][0]["window"]) for name in names}
    print()
    print(f"zigzo-window beside DOSBox at Z:\\> and a floor window, one Xvfb (1024 x 768, no window manager), "
          f"{rounds} interleaved round(s) of {seconds:.0f} s each with nothing sent: "
          f"{os.path.relpath(args.binary)}; windows: Zigzo {sizes[names[0]]}, DOSBox {sizes['DOSBox']}, "
          f"floor {sizes['floor']}")
    print(f"Machine: {machine()}; load average {load:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")
    print()
    print("| figure | DOSBox | floor | Zigzo | Zigzo / DOSBox | Zigzo / floor |")
    print("|---|---|---|---|---|---|")
    figures = [("CPU, % of a core", "cpu", lambda v: f"{v:.3f}"),
               ("X server CPU over the same interval, % of a core", "server_cpu", lambda v: f"{v:.3f}"),
               ("wake-ups a second (voluntary context switches)", "wakeups", lambda v: f"{v:.1f}"),
               ("resident memory (VmRSS), MiB", "rss_mib", lambda v: f"{v:.1f}")]
    for label, key, fmt in figures:
        dosbox, floor = median("DOSBox", key), median("floor", key)
        rows = [(names[0], "at the title"), (names[1], "with its cursor blinking (closing screen)")]
        if args.virtual_pad:
            rows.append((PAD, "at the title, a gamepad attached (SDL's virtual joystick)"))
        for zigzo_name, where in rows:
            zigzo = median(zigzo_name, key)
            print(f"| {label}, Zigzo {where} | {fmt(dosbox)} | {fmt(floor)} | {fmt(zigzo)} | "
                  f"{ratio(zigzo, dosbox)} | {ratio(zigzo, floor)} |")
    print()
    print("Per round, CPU % of a core: " + "; ".join(
        f"{name} " + ", ".join(f"{r['cpu']:.3f}" for r in results[name]) for name in names) + ".")
    print("Per round, X server CPU: " + "; ".join(
        f"{name} " + ", ".join(f"{r['server_cpu']:.3f}" for r in results[name]) for name in names) + ".")
    print("Peak resident memory (VmHWM), MiB: " + ", ".join(
        f"{name} {max(r['hwm_mib'] for r in results[name]):.1f}" for name in names) +
        "; threads: " + ", ".join(f"{name} {results[name][0]['threads']}" for name in names) + ".")
    if args.wayland:
        print()
        print("zigzo-window on Wayland (weston 1024 x 768, its X11 backend, pixman) beside itself on X11 "
              "(the Xvfb above), the same rounds; the server's CPU is weston's there, Xvfb's here:")
        print()
        print("| figure | X11 | Wayland | Wayland / X11 |")
        print("|---|---|---|---|")
        figures.append(("threads", "threads", lambda v: f"{v:.0f}"))
        for label, key, fmt in figures:
            for x11_name, wayland_name, where in ((names[0], ON_WAYLAND[0], "at the title"),
                                                   (names[1], ON_WAYLAND[1], "the cursor blinking")):
                x11, wayland = median(x11_name, key), median(wayland_name, key)
                print(f"| {label}, {where} | {fmt(x11)} | {fmt(wayland)} | {ratio(wayland, x11)} |")
    if not notes.get("dosbox_blinks", True):
        print("Note: DOSBox's window did not change over half a second (was its cursor blinking?).")
    return 0


if __name__ == "__main__":
    sys.exit(main())
