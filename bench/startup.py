#!/usr/bin/env python3
"""Start-up and memory of the real program beside a bare WebKitGTK window.

The bare window runs twice: with the program's hardware acceleration policy
(QUILLORA_ACCELERATION, else the one the program picks on this machine) and with the
engine's default. Runs each program RUNS times, alternating, each subject taking each place
in the order in turn and starting only once the one before has wholly ended, on the current
display (Xvfb + openbox) with a fresh HOME, and prints medians with min-max: exec -> window
mapped, exec -> key green on screen, exec -> first paint (a marker's dark pixel over the
green), and PSS summed over the program and every process it started, once the page shows.
QUILLORA_BEFORE names another build of the program (say, main's) to run in the same rounds,
for a paired before and after.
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


def alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def close(title, pid):
    # Read before it exits: its web processes then go to another parent and out of sight.
    family = descendants(pid)
    subprocess.run(["wmctrl", "-c", title], check=False)
    deadline = time.monotonic() + 10
    # The program is no child of ours once the probe has gone; wait for it by its id.
    while time.monotonic() < deadline and alive(pid):
        time.sleep(0.05)
    for pid_left in family:
        try:
            os.kill(pid_left, 9)
        except OSError:
            pass
    # The next start must not share the machine with this one's ending.
    while time.monotonic() < deadline and any(alive(p) for p in family):
        time.sleep(0.05)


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


def program_policy():
    """The program's policy: the variable, else "always" with a GPU render node, as it picks."""
    requested = os.environ.get("QUILLORA_ACCELERATION", "")
    if requested in ("never", "on-demand", "always"):
        return requested
    software = {"vgem", "vkms"}
    for node in Path("/sys/class/drm").glob("renderD*"):
        driver = node / "device" / "driver"
        if Path("/dev/dri", node.name).exists() and driver.is_symlink() and driver.resolve().name not in software:
            return "always"
    return "never"


def main():
    probe, bare, program, dist_web = sys.argv[1:5]
    runs = int(os.environ.get("RUNS", "7"))
    policy = program_policy()
    default = subprocess.run([bare, "--print-default-policy"], capture_output=True, text=True,
                             check=True).stdout.strip()
    subjects = [("quillora", "Quillora", [program]),
                (f"bare, {policy}", "bare-webkit", [bare, "--policy", policy, dist_web]),
                (f"bare, default ({default})", "bare-webkit", [bare, dist_web])]
    if before := os.environ.get("QUILLORA_BEFORE"):
        subjects.insert(1, ("quillora, before", "Quillora", [before]))
    results = {name: [] for name, _, _ in subjects}
    with tempfile.TemporaryDirectory(prefix="quillora-bench-home-") as home:
        os.environ["HOME"] = home
        for name, title, command in subjects:
            measure(probe, title, command, 0.5)  # warm the file cache; not counted
        for run in range(runs):
            # Each subject takes each place in the round in turn: a start just after another
            # program has ended is slower, and a fixed order charged that to one subject.
            turn = run % len(subjects)
            for name, title, command in subjects[turn:] + subjects[:turn]:
                results[name].append(measure(probe, title, command, 1.5))

    rows = [("exec -> window mapped (ms)", 0), ("exec -> key green on screen (ms)", 1),
            ("exec -> first paint, marker (ms)", 2), ("PSS, all processes (MB)", 3)]
    names = [name for name, _, _ in subjects]
    print(f"start-up under Xvfb + openbox, {runs} runs each: median (min-max); quillora runs with {policy}; "
          "/ same, / default: quillora's median over the bare window's")
    print(f"{'':34}" + "".join(f" {name:>24}" for name in names) + f" {'/ same':>8} {'/ default':>9}")
    for label, column in rows:
        values = [[r[column] for r in results[name]] for name in names]
        medians = [statistics.median(good) if (good := [v for v in vs if v >= 0]) else None for vs in values]
        ratios = [f"{medians[0] / m:8.2f}" if medians[0] is not None and m else "       -" for m in medians[-2:]]
        ratios[1] = " " + ratios[1]
        print(f"{label:34}" + "".join(f" {summary(vs):>24}" for vs in values) + "".join(f" {r}" for r in ratios))
    green_lag = [r[1] - r[0] for r in results["quillora"] if r[1] >= 0]
    if green_lag:
        print(f"quillora: key green after mapping: median {statistics.median(green_lag):.0f} ms, most {max(green_lag):.0f} ms")
    # Each round's own ratio: a busy moment slows both starts of its round alike.
    same = results[f"bare, {policy}"]
    for name in names[:-2]:
        paired = [(q[2] / b[2], q[3] / b[3]) for q, b in zip(results[name], same) if q[2] >= 0 and b[2] > 0]
        if paired:
            paint, memory = [sorted(r[i] for r in paired) for i in (0, 1)]
            print(f"{name} / bare, {policy}, round by round: first paint {statistics.median(paint):.3f} "
                  f"({paint[0]:.3f}-{paint[-1]:.3f}), PSS {statistics.median(memory):.3f} ({memory[0]:.3f}-{memory[-1]:.3f})")


if __name__ == "__main__":
    main()
