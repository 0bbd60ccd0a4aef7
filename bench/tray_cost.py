#!/usr/bin/env python3
"""What the program costs at rest with its icon in a tray.

Starts the built program on a private Xvfb with openbox, xcompmgr and trayer (an XEmbed tray),
and samples the CPU and memory of its whole process tree (the program and its web engine
processes) from /proc over one window per state, the user present (pointer moved every 5 s):

  rest     the icon in the tray, the cat at home
  hidden   the icon in the tray, the cat hidden in the settings (what the menu bar and the
           guard cost without the cat's drawing)

  bench/tray_cost.py [--program build/brisko-desk] [--window 60] [--states rest,hidden]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cat_cost  # noqa: E402  the display, the preferences and the sampler

cat_cost.WIDTH, cat_cost.HEIGHT = 1280, 800
ROOT = cat_cost.ROOT

STATES = {
    "rest": {"homeX": 900.0, "homeY": 40.0},
    "hidden": {"homeX": 900.0, "homeY": 40.0, "catHidden": True},
}


def run_state(name, program, env, workdir, window, log, settle=20):
    home = tempfile.mkdtemp(prefix=f"{name}-", dir=workdir)
    penv = cat_cost.program_environment(env, home,
                                        {"didOnboard": True, "catSize": 150.0, **STATES[name]},
                                        DBUS_SESSION_BUS_ADDRESS="disabled:")
    proc = cat_cost.start_program(program, penv, log, name)
    step = 0
    try:
        deadline = time.monotonic() + settle
        next_move = time.monotonic()
        while time.monotonic() < deadline:
            if time.monotonic() >= next_move:
                cat_cost.move_pointer(env, step)
                step += 1
                next_move += 5
            time.sleep(0.2)
        if proc.poll() is not None:
            sys.exit(f"the program ended early in state {name}; see {log}")
        tree = cat_cost.TreeSampler(proc.pid)
        tree.sample()
        began = time.monotonic()
        next_sample = began + 1
        while time.monotonic() - began < window:
            now = time.monotonic()
            if now >= next_move:
                cat_cost.move_pointer(env, step)
                step += 1
                next_move += 5
            if now >= next_sample:
                tree.sample()
                next_sample += 1
            time.sleep(0.05)
        tree.sample()
        seconds = time.monotonic() - began
    finally:
        cat_cost.end([proc], 10)
    return tree.cpu_percent(seconds), tree.memory_mib()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=60.0)
    parser.add_argument("--states", default="rest,hidden")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop", "trayer"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/setup.sh installs it)")
    states = [s for s in args.states.split(",") if s]
    for s in states:
        if s not in STATES:
            sys.exit(f"unknown state {s}; known: {', '.join(STATES)}")

    workdir = tempfile.mkdtemp(prefix="brisko-tray-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = cat_cost.start_display(workdir)
    helpers.append(subprocess.Popen(
        ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
         "--heighttype", "pixel", "--height", "26", "--SetDockType", "true"],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    rows = []
    try:
        for name in states:
            rows.append((name,) + run_state(name, args.program, env, workdir, args.window, log))
    finally:
        cat_cost.end(helpers + [xvfb])

    with open(log) as f:
        if "no system tray" in f.read():
            print("note: the program found no tray at some start; see the log")
    print(f"window {args.window:.0f} s per state; program log: {log}")
    print(f"{'state':8} {'tree CPU %':>10} {'program %':>10} {'others %':>9} "
          f"{'RSS MiB':>8} {'PSS MiB':>8}")
    for name, cpu, (rss, pss) in rows:
        total = sum(cpu.values())
        program = cpu.get("program", 0.0)
        print(f"{name:8} {total:10.2f} {program:10.2f} {total - program:9.2f} "
              f"{rss:8.0f} {pss:8.0f}")
        detail = ", ".join(f"{k} {v:.2f}" for k, v in sorted(cpu.items(), key=lambda kv: -kv[1])
                           if v >= 0.05)
        print(f"{'':8} by process: {detail or 'none above 0.05 %'}")


if __name__ == "__main__":
    main()
