#!/usr/bin/env python3
"""What the welcome tour costs while a step animates.

Starts the built program on a private Xvfb with openbox and xcompmgr as on a first run, so the
welcome window opens after 2 s; moves the tour to each step asked for (the Return key presses
its main button) and samples the CPU of the program's whole process tree (the program and its
web engine processes) over one window per step. Each step is a fresh start.

  bench/tour_cost.py [--program build/brisko-desk] [--window 30] [--steps 0,1,2,3,4,5]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cat_cost import (ROOT, TreeSampler, end, program_environment,  # noqa: E402
                      start_display, start_program)

# Matches the title with or without a "for Mac" after it.
TITLE = "Welcome to Brisko"


def find_window(env, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--name", TITLE], env=env,
                               capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    return None


def run_step(step, program, env, workdir, window, log):
    home = tempfile.mkdtemp(prefix=f"step{step}-", dir=workdir)
    penv = program_environment(env, home, {"didOnboard": False, "catSize": 150.0})
    proc = start_program(program, penv, log, f"step {step}")
    try:
        tour = find_window(env, 30)
        if not tour:
            sys.exit(f"the welcome window never opened; see {log}")
        time.sleep(2)
        for _ in range(step):
            subprocess.run(["xdotool", "windowactivate", "--sync", tour], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["xdotool", "key", "--window", tour, "Return"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
        # Let the step's pictures and web pages load before measuring.
        time.sleep(5)
        if proc.poll() is not None:
            sys.exit(f"the program ended early on step {step}; see {log}")
        tree = TreeSampler(proc.pid)
        tree.sample()
        began = time.monotonic()
        while time.monotonic() - began < window:
            time.sleep(1)
            tree.sample()
        seconds = time.monotonic() - began
    finally:
        end([proc], 10)
    return tree.cpu_percent(seconds), tree.memory_mib()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=30.0)
    parser.add_argument("--steps", default="0,1,2,3,4,5")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing")
    steps = [int(s) for s in args.steps.split(",") if s]

    workdir = tempfile.mkdtemp(prefix="brisko-tour-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = start_display(workdir)
    rows = []
    try:
        for step in steps:
            rows.append((step,) + run_step(step, args.program, env, workdir, args.window, log))
    finally:
        end(helpers + [xvfb])

    print(f"window {args.window:.0f} s per step; program log: {log}")
    print(f"{'step':5} {'tree CPU %':>10} {'program %':>10} {'others %':>9} {'RSS MiB':>8}")
    for step, cpu, (rss, _) in rows:
        total = sum(cpu.values())
        program = cpu.get("program", 0.0)
        print(f"{step:<5} {total:10.2f} {program:10.2f} {total - program:9.2f} {rss:8.0f}")
        detail = ", ".join(f"{k} {v:.2f}" for k, v in sorted(cpu.items(), key=lambda kv: -kv[1])
                           if v >= 0.05)
        print(f"{'':5} by process: {detail or 'none above 0.05 %'}")


if __name__ == "__main__":
    main()
