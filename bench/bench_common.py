"""What the benchmarks share: the line that names the machine, and percentiles of timings."""

import datetime
import os
import platform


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
