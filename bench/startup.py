#!/usr/bin/env python3
"""Start-up and memory of the real program beside a bare WebKitGTK window.

Runs each program RUNS times, alternating, on the current display (Xvfb + openbox) with
a fresh HOME, and prints medians with min-max: exec -> window mapped, exec -> key green on
screen, exec -> first paint (a marker's dark pixel over the green), and PSS summed over the
program and every process it started, once the page shows.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def descendants(root):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry.name))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_mb(root):
    total_kb = 0
    for pid in descendants(root):
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total_kb += int(line.split()[1])
        except OSError:
            pass
    return total_kb / 1024


def close(title, pid):
    subprocess.run(["wmctrl", "-c", title], check=False)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and Path(f"/proc/{pid}").exists():
        # The program is no child of ours once the probe has gone; wait for it by its id.
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            break
        if state == "Z":
            break
        time.sleep(0.05)
    for pid_left in descendants(pid):
        try:
            os.kill(pid_left, 9)
        except OSError:
            pass


def measure(probe, title, command, settle):
    out = subprocess.run([probe, title, "20000", *command], capture_output=True, text=True, check=True).stdout.split()
    mapped, green, paint, pid = float(out[0]), float(out[1]), float(out[2]), int(out[3])
    time.sleep(settle)
    memory = pss_mb(pid)
    close(title, pid)
    return mapped, green, paint, memory


def summary(values):
    good = [v for v in values if v >= 0]
    if not good:
        return "timed out"
    text = f"{statistics.median(good):7.0f} ({min(good):.0f}-{max(good):.0f})"
    return text + ("" if len(good) == len(values) else f" {len(values) - len(good)} timed out")


def main():
    probe, bare, program, dist_web = sys.argv[1:5]
    runs = int(os.environ.get("RUNS", "7"))
    subjects = [("quillora", "Quillora", [program]), ("bare WebKitGTK", "bare-webkit", [bare, dist_web])]
    results = {name: [] for name, _, _ in subjects}
    with tempfile.TemporaryDirectory(prefix="quillora-bench-home-") as home:
        os.environ["HOME"] = home
        for name, title, command in subjects:
            measure(probe, title, command, 0.5)  # warm the file cache; not counted
        for _ in range(runs):
            for name, title, command in subjects:
                results[name].append(measure(probe, title, command, 1.5))

    rows = [("exec -> window mapped (ms)", 0), ("exec -> key green on screen (ms)", 1),
            ("exec -> first paint, marker (ms)", 2), ("PSS, all processes (MB)", 3)]
    print(f"start-up under Xvfb + openbox, {runs} runs each: median (min-max)")
    print(f"{'':34} {'quillora':>22} {'bare WebKitGTK':>22} {'ratio':>6}")
    for label, column in rows:
        ours = [r[column] for r in results["quillora"]]
        theirs = [r[column] for r in results["bare WebKitGTK"]]
        good_ours, good_theirs = [v for v in ours if v >= 0], [v for v in theirs if v >= 0]
        ratio = (f"{statistics.median(good_ours) / statistics.median(good_theirs):6.2f}"
                 if good_ours and good_theirs else "     -")
        print(f"{label:34} {summary(ours):>22} {summary(theirs):>22} {ratio}")
    green_lag = [r[1] - r[0] for r in results["quillora"] if r[1] >= 0]
    if green_lag:
        print(f"quillora: key green after mapping: median {statistics.median(green_lag):.0f} ms, most {max(green_lag):.0f} ms")


if __name__ == "__main__":
    main()
