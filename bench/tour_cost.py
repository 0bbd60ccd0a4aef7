#!/usr/bin/env python3
"""What the welcome tour costs, step by step, beside the resting desk cat.

Starts the built program on a private Xvfb with openbox and xcompmgr: first onboarded, for the
desk cat alone at rest; then as on a first run, so the welcome window opens after 2 s. Each step
is sampled at rest over one window (CPU and memory of the program's whole process tree, the
program and its web engine processes); the move to the next step (the Return key presses its
main button) is followed every 50 ms: how busy the tree is while it moves and how long until it
is back at rest. The last step's button closes the window: the tree's private dirty memory
(the program's own and its web engine's) is read 1, 5 and 10 s on, beside the desk cat's alone,
and its CPU is followed over those 10 s (the desk cat cheers for the first 3 s of them).
Every figure is printed beside the resting cat's, as a ratio.

  bench/tour_cost.py [--program build/brisko-desk] [--window 30]

bench/cat-cost.sh runs the same after the desk cat's own states, on the same desktop.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cat_cost import (ROOT, WIDTH, Pointer, busy_cpu, end,  # noqa: E402
                      print_window_rows, program_environment, pss_mib, sample_tree,
                      settle_time, start_display, start_program, timeline)
from settings_cost import after_close, measure_rest_split  # noqa: E402

# Matches the title with or without a "for Mac" after it.
TITLE = "Welcome to Brisko"
STEPS = 6
# The desk cat cheers as the tour closes, for this long.
CHEER = ("the desk cat's 3 s cheer", 3.0)


def find_window(env, title, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=env,
                               capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    return None


def press_return(env, window):
    subprocess.run(["xdotool", "windowactivate", "--sync", window], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["xdotool", "key", "--window", window, "Return"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def open_tour(program, env, workdir, log, label="tour"):
    """A first run of the program: (process, its environment, the welcome window)."""
    home = tempfile.mkdtemp(prefix=f"{label}-", dir=workdir)
    penv = program_environment(env, home, {"didOnboard": False, "catSize": 150.0,
                                           "homeX": float(WIDTH - 400), "homeY": 40.0},
                               DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
    proc = start_program(program, penv, log, label)
    tour = find_window(env, TITLE, 30)
    if not tour:
        end([proc], 10)
        sys.exit(f"the welcome window never opened; see {log}")
    return proc, penv, tour


def measure_tour(program, env, workdir, log, window, desk_rest, before):
    """Rows (what, CPU %, PSS MiB, note) for each step at rest and each move between them."""
    rows = [("desk cat alone (onboarded)", desk_rest, None,
             f"private dirty {sum(before):.0f} MiB (own {before[0]:.0f}, web {before[1]:.0f}), "
             "the least over 5 s")]
    proc, _, tour = open_tour(program, env, workdir, log)
    poke = Pointer(env)
    try:
        time.sleep(6)  # the window opens, its first step settles
        for step in range(STEPS):
            cpu, (_, pss) = sample_tree(proc.pid, window, poke)
            rest = sum(cpu.values())
            rows.append((f"tour step {step} at rest", rest, pss, ""))
            press_return(env, tour)
            if step + 1 == STEPS:
                break
            points = timeline(proc.pid, 3.0)
            settled = settle_time(points, rest)
            rows.append((f"tour step {step} to {step + 1}", busy_cpu(points, settled), None,
                         f"back to rest after {settled:.2f} s"))
            if proc.poll() is not None:
                sys.exit(f"the program ended early on step {step}; see {log}")
            time.sleep(2)
        # The last button closed the window: measured against the desk cat alone at rest.
        note = after_close(proc.pid, before, desk_rest, motion=CHEER)
        rows.append(("tour closed, 10 s on", None, pss_mib(proc.pid), note))
        if proc.poll() is not None:
            sys.exit(f"the program ended early after the tour; see {log}")
    finally:
        end([proc], 10)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=30.0)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing")

    workdir = tempfile.mkdtemp(prefix="brisko-tour-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = start_display(workdir)
    try:
        rest, rest_pss, before = measure_rest_split(args.program, env, workdir, log, args.window)
        rows = measure_tour(args.program, env, workdir, log, args.window, rest, before)
    finally:
        end(helpers + [xvfb])
    print(f"program log: {log}")
    print_window_rows(rows, rest, rest_pss, args.window)


if __name__ == "__main__":
    main()
