#!/usr/bin/env python3
"""How soon the guard answers a Short in front, per desktop: X11 and each Wayland compositor.

Runs the program's own objects (the factory's services for that session, the real guard loop,
the real cat on Xwayland, the browser bridge) in a headless session of its own with Debian's
Chromium and our extension, through the Wayland test program's guard run, and reads what it
measured: from the moment the Short is handed to the browser (a second start of it, which opens
the tab and brings it to the front) to

  stare    the guard reporting the page to the cat, which stares at once
  close    the tab closed at the swat and counted

  bench/wayland_guard.py [--program build/tests/wayland/test_wayland_sessions] [--runs 5]
                         [--desktops x11,sway,mutter,kwin]
"""

import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINE = re.compile(r"^(\w+): tab opened to stare ([0-9.]+) s, to close ([0-9.]+) s$")


def run(program, desktop):
    """One guard run on that desktop: (stare, close) in seconds, or why not."""
    result = subprocess.run(
        [program, desktop, "--gtest_filter=GuardDesk.AShortInFrontIsClosedByTheCatAndCounted"],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=240)
    if result.returncode == 77:
        return "skipped: " + next((l for l in result.stdout.splitlines() if "SKIPPED" in l), "")
    for line in result.stdout.splitlines():
        m = LINE.match(line.strip())
        if m:
            return float(m.group(2)), float(m.group(3))
    return "failed (exit %d)" % result.returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program",
                        default=os.path.join(ROOT, "build/tests/wayland/test_wayland_sessions"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--desktops", default="x11,sway,mutter,kwin")
    args = parser.parse_args()
    if not os.access(args.program, os.X_OK):
        sys.exit("build the tests first: %s is missing" % args.program)

    print("%-8s %5s  %-22s %-22s" % ("desktop", "runs", "stare s (median, max)",
                                      "close s (median, max)"))
    for desktop in args.desktops.split(","):
        stares, closes, trouble = [], [], ""
        for _ in range(args.runs):
            outcome = run(args.program, desktop)
            if isinstance(outcome, str):
                trouble = outcome
                break
            stares.append(outcome[0])
            closes.append(outcome[1])
        if not stares:
            print("%-8s %s" % (desktop, trouble))
            continue
        print("%-8s %5d  %5.2f, %5.2f           %5.2f, %5.2f" %
              (desktop, len(stares), statistics.median(stares), max(stares),
               statistics.median(closes), max(closes)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
