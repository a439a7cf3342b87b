"""What the benchmarks share: the line that names the machine, percentiles of timings, and a
process's CPU, context switches and memory from /proc."""

import datetime
import os
import platform
import time


def machine() -> str:
    """The processor, its cores, the kernel and the time of the run."""
    model = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.lower().startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    date = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    return (f"{model}, {os.cpu_count()} cores ({len(os.sched_getaffinity(0))} usable), "
            f"Linux {platform.release()}, {date}")


def percentile(values: list[float], fraction: float) -> float:
    """The value at this fraction of the sorted values (the nearest rank)."""
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, int(round(fraction * (len(ordered) - 1)))))]


def process_stats(pid: int) -> dict:
    """CPU nanoseconds and context switches (voluntary, involuntary) summed over the process's
    threads (/proc/PID/schedstat alone is its first thread), and its resident memory now and at its
    peak, in KiB."""
    run_ns = voluntary = involuntary = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                run_ns += int(f.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    memory = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                memory[line.split(":")[0]] = int(line.split()[1])
    return {"t": time.monotonic_ns(), "run_ns": run_ns, "voluntary": voluntary, "involuntary": involuntary,
            "rss_kib": memory.get("VmRSS", 0), "hwm_kib": memory.get("VmHWM", 0),
            "threads": len(os.listdir(f"/proc/{pid}/task"))}
