#!/usr/bin/env python3
"""What the settings window costs in the real program.

Starts the built program on a private Xvfb with openbox and xcompmgr and measures, for its whole
process tree (the program and its web engine processes):

  - how long a second start takes to bring the window up (the first time, and again after the
    window was closed with its close button), seen as the moment the window is viewable;
  - resident memory (RSS and PSS) and CPU before the window was ever opened, with it open on
    Your Cat (its live cat card playing), and after it was closed.

  bench/settings_cost.py [--program build/brisko-desk] [--window 20] [--opens 5]

The time of one pane switch is measured in process by build/bench/brisko_settings_bench.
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

TITLE = "Brisko Settings"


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


def close_with_its_button(env):
    _, x, y, width, _ = settings_window(env)
    # openbox's close button, at the right end of the title bar.
    click(env, x + width - 10, y - 11)
    if not wait_for(lambda: not (settings_window(env) or (0, 0, 0, 0, False))[4], 10):
        sys.exit("the settings window did not close")


def sample(pid, seconds):
    tree = TreeSampler(pid)
    tree.sample()
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        time.sleep(1)
        tree.sample()
    cpu = tree.cpu_percent(time.monotonic() - began)
    return cpu, tree.memory_mib()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=20.0)
    parser.add_argument("--opens", type=int, default=5)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop", "xwininfo"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (scripts/setup.sh installs it)")

    workdir = tempfile.mkdtemp(prefix="brisko-settings-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = start_display(workdir)
    penv = program_environment(env, workdir, {"didOnboard": True},
                               DBUS_SESSION_BUS_ADDRESS="disabled:", NO_AT_BRIDGE="1")
    rows = []
    proc = start_program(args.program, penv, log, "settings")
    try:
        time.sleep(15)  # the cat walks in and settles
        rows.append(("never opened",) + sample(proc.pid, args.window))

        first = second_start(args.program, penv, env)
        _, x, y, _, _ = settings_window(env)
        click(env, x + 90, y + 122)  # "Your Cat" in the sidebar
        time.sleep(5)  # its live card starts
        rows.append(("open, Your Cat",) + sample(proc.pid, args.window))

        close_with_its_button(env)
        time.sleep(3)
        rows.append(("closed",) + sample(proc.pid, args.window))

        again = []
        for _ in range(args.opens):
            again.append(second_start(args.program, penv, env))
            close_with_its_button(env)
            time.sleep(1)
        time.sleep(3)
        rows.append((f"closed, {args.opens} more opens",) + sample(proc.pid, args.window))
        if proc.poll() is not None:
            sys.exit(f"the program ended early; see {log}")
    finally:
        end([proc], 10)
        end(helpers + [xvfb])

    print(f"program log: {log}")
    print(f"second start to a viewable window: first {first * 1000:.0f} ms; after a close, "
          f"median {sorted(again)[len(again) // 2] * 1000:.0f} ms of {len(again)} "
          f"(min {min(again) * 1000:.0f}, max {max(again) * 1000:.0f})")
    print(f"{'state':24} {'RSS MiB':>8} {'PSS MiB':>8} {'tree CPU %':>10}  by process")
    for name, cpu, (rss, pss) in rows:
        detail = ", ".join(f"{k} {v:.2f}" for k, v in sorted(cpu.items(), key=lambda kv: -kv[1])
                           if v >= 0.05)
        print(f"{name:24} {rss:8.0f} {pss:8.0f} {sum(cpu.values()):10.2f}  {detail or '-'}")


if __name__ == "__main__":
    main()
