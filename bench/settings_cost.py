#!/usr/bin/env python3
"""What the settings window costs in the real program, pane by pane, beside the resting cat.

Starts the built program on a private Xvfb with openbox and xcompmgr and measures, for its whole
process tree (the program and its web engine processes):

  - the desk cat alone at rest, and then, in one run of the program, the settings window opened
    by a second start (how long until it is viewable), each of its panes at rest (CPU and PSS),
    and after it was closed with its close button its private dirty memory (the program's own and
    its web engine's) at 1, 5 and 10 s and its CPU over those 10 s;
  - the welcome tour and the settings window open together (the tour on its cat step, the
    settings on Your Cat, side by side).

Every figure is printed beside the resting cat's, as a ratio.

  bench/settings_cost.py [--program build/brisko-desk] [--window 30]

bench/cat-cost.sh runs the same after the desk cat's own states, on the same desktop. The time
of one pane switch is measured in process by build/bench/brisko_settings_bench.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cat_cost import (ROOT, WIDTH, Pointer, busy_cpu, children_of, end,  # noqa: E402
                      measure_rest, print_window_rows, program_environment, pss_mib, sample_tree,
                      settle_time, start_display, start_program, timeline, tree_run_ns)

TITLE = "Brisko Settings"
# The panes in the sidebar, and where each is, from the window's top-left.
PANES = [("General", 92), ("Your Cat", 124), ("Blocked Sites", 168), ("Focus Sessions", 200),
         ("Browsers", 232)]


def settings_window(env):
    """(id, x, y, width, viewable) of the settings window, or None."""
    found = subprocess.run(["xdotool", "search", "--name", TITLE], env=env, capture_output=True,
                           text=True).stdout.split()
    for wid in found:
        info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True,
                              text=True).stdout
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                fields[k.strip()] = v.strip()
        try:
            return (wid, int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                    int(fields["Width"]), fields.get("Map State") == "IsViewable")
        except (KeyError, ValueError):
            continue
    return None


def private_kib(pid, fields=("Private_Dirty:",)):
    """A process's memory of its own, in KiB: the pages only it has written (its heap, its
    stacks, the engine's JavaScript heap and tiles). Unlike PSS, what other programs on the
    machine map does not move it; nor does it count the library pages only this process has
    read (Private_Clean), which become shared, and leave the count, whenever another program
    on the machine runs the same web engine."""
    total = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(fields):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def private_split(pid):
    """(the program's own private dirty MiB, its web engine processes' private dirty MiB)."""
    others = sum(private_kib(p) for p in children_of(pid) if p != pid)
    return private_kib(pid) / 1024, others / 1024


def clean_mib(pid):
    """The tree's Private_Clean, in MiB: library pages no other process maps at the moment."""
    return sum(private_kib(p, ("Private_Clean:",)) for p in children_of(pid)) / 1024


def held_split(pid, seconds=1.0):
    """private_split as what the tree holds: the least of each over `seconds`, so the desk cat's
    page drawing a loop (tens of MiB for a moment, and again a few seconds later) is left out."""
    own, web, began = [], [], time.monotonic()
    while True:
        o, w = private_split(pid)
        own.append(o)
        web.append(w)
        if time.monotonic() - began >= seconds:
            return min(own), min(web)
        time.sleep(0.1)


def after_close(pid, before, rest, motion=None):
    """What the tree does in the 10 s after a window closed: what it holds at 1, 5 and 10 s
    beside `before` (a held_split of the tree before the window opened), and its CPU: busy until
    when (also counted from the end of `motion`, a (what, seconds) the close sets going), and
    the mean over the 10 s beside `rest`. One note."""
    began = time.monotonic()
    points, memory = [], []
    last_t, last_ns = began, tree_run_ns(pid)
    while time.monotonic() - began < 10.5:
        time.sleep(0.05)
        now, ns = time.monotonic(), tree_run_ns(pid)
        points.append((now - began, 100.0 * (ns - last_ns) / 1e9 / max(now - last_t, 1e-6)))
        last_t, last_ns = now, ns
        if len(points) % 2 == 0:
            memory.append((now - began, *private_split(pid)))
    marks = []
    for at in (1.0, 5.0, 10.0):
        # What it holds around the mark, half a second each side (see held_split).
        near = [m for m in memory if abs(m[0] - at) <= 0.5]
        own, web = min(m[1] for m in near), min(m[2] for m in near)
        marks.append(f"{at:.0f} s {own + web - sum(before):+.0f} "
                     f"(own {own - before[0]:+.0f}, web {web - before[1]:+.0f})")
    settled = settle_time(points, rest)
    mean = sum(c for (_, c) in points) / len(points)
    first = [c for (t, c) in points if t <= 3.5]
    after_motion = ""
    if motion:
        what, seconds = motion
        after_motion = f" ({max(0.0, settled - seconds):.2f} s after {what})"
    return (f"private dirty MiB beside before: {', '.join(marks)}; at rest after "
            f"{settled:.2f} s{after_motion}, {sum(first) / len(first):.1f} % over the first 3.5 s, "
            f"{mean:.1f} % over the 10 s; private clean {clean_mib(pid):.0f} MiB")


def measure_rest_split(program, env, workdir, log, window):
    """The desk cat alone at rest, as measure_rest, and its tree's held_split at the end."""
    return measure_rest(program, env, workdir, log, window, lambda pid: held_split(pid, 5.0))


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return False


def second_start(program, penv, env):
    """Seconds from a second start until the settings window is viewable."""
    began = time.monotonic()
    subprocess.run([program], env=penv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    if not wait_for(lambda: (settings_window(env) or (0, 0, 0, 0, False))[4], 30):
        sys.exit("the settings window did not come up")
    return time.monotonic() - began


def click(env, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env)


def open_pane(env, y_in_window):
    _, x, y, _, _ = settings_window(env)
    click(env, x + 70, y + y_in_window)


def close_with_its_button(env):
    _, x, y, width, _ = settings_window(env)
    # openbox's close button, at the right end of the title bar.
    click(env, x + width - 10, y - 11)
    if not wait_for(lambda: not (settings_window(env) or (0, 0, 0, 0, False))[4], 10):
        sys.exit("the settings window did not close")


def onboarded(env, workdir, label):
    home = tempfile.mkdtemp(prefix=f"{label}-", dir=workdir)
    return program_environment(env, home, {"didOnboard": True, "catSize": 150.0,
                                           "homeX": float(WIDTH - 400), "homeY": 40.0},
                               DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")


def measure_settings(program, env, workdir, log, window):
    """Rows (what, CPU %, PSS MiB, note): the window's panes, and its memory once closed."""
    rows = []
    penv = onboarded(env, workdir, "settings")
    proc = start_program(program, penv, log, "settings")
    poke = Pointer(env)
    try:
        time.sleep(20)  # the cat walks in and settles
        cpu, (_, alone) = sample_tree(proc.pid, window, poke)
        alone_split = held_split(proc.pid, 5.0)
        alone_private = sum(alone_split)
        alone_rest = sum(cpu.values())
        rows.append(("desk cat alone, before", alone_rest, alone,
                     f"private dirty {alone_private:.0f} MiB (own {alone_split[0]:.0f}, web "
                     f"{alone_split[1]:.0f}), the least over 5 s; private clean "
                     f"{clean_mib(proc.pid):.0f} MiB"))
        first = second_start(program, penv, env)
        time.sleep(2)
        for name, y in PANES:
            open_pane(env, y)
            points = timeline(proc.pid, 3.0)
            cpu, (_, pss) = sample_tree(proc.pid, window, poke)
            rest = sum(cpu.values())
            settled = settle_time(points, rest)
            private = sum(held_split(proc.pid))
            rows.append((f"settings: {name}", rest, pss,
                         f"private dirty {private:.0f} MiB ({private - alone_private:+.0f}), "
                         f"switch {busy_cpu(points, settled):.1f} %, at rest after "
                         f"{settled:.2f} s"))
        open_pane(env, dict(PANES)["Your Cat"])
        time.sleep(3)
        close_with_its_button(env)
        note = after_close(proc.pid, alone_split, alone_rest)
        rows.append(("settings closed, 10 s on", None, pss_mib(proc.pid), note))
        again = []
        for _ in range(3):
            again.append(second_start(program, penv, env))
            close_with_its_button(env)
            time.sleep(1)
        rows.append(("second start to the window", None, None,
                     f"first {first * 1000:.0f} ms, after a close "
                     f"{sorted(again)[1] * 1000:.0f} ms (median of 3)"))
        if proc.poll() is not None:
            sys.exit(f"the program ended early; see {log}")
    finally:
        end([proc], 10)
    return rows


def measure_both(program, env, workdir, log, window):
    """The tour on its cat step and the settings on Your Cat, side by side."""
    import tour_cost
    proc, penv, tour = tour_cost.open_tour(program, env, workdir, log, "both")
    poke = Pointer(env)
    try:
        time.sleep(4)
        for _ in range(2):
            tour_cost.press_return(env, tour)
            time.sleep(1.5)
        subprocess.run(["xdotool", "windowmove", tour, "200", "100"], env=env,
                       stderr=subprocess.DEVNULL)
        second_start(program, penv, env)
        wid = settings_window(env)[0]
        subprocess.run(["xdotool", "windowmove", wid, "1100", "100"], env=env,
                       stderr=subprocess.DEVNULL)
        time.sleep(1)
        open_pane(env, dict(PANES)["Your Cat"])
        time.sleep(4)
        cpu, (_, pss) = sample_tree(proc.pid, window, poke)
        return [("tour step 2 and settings Your Cat", sum(cpu.values()), pss, "side by side")]
    finally:
        end([proc], 10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=30.0)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/setup.sh installs it)")

    workdir = tempfile.mkdtemp(prefix="brisko-settings-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = start_display(workdir)
    try:
        rest, rest_pss = measure_rest(args.program, env, workdir, log, args.window)
        rows = measure_settings(args.program, env, workdir, log, args.window)
        rows += measure_both(args.program, env, workdir, log, args.window)
    finally:
        end(helpers + [xvfb])
    print(f"program log: {log}")
    print_window_rows(rows, rest, rest_pss, args.window)


if __name__ == "__main__":
    main()
