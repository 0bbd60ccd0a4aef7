#!/usr/bin/env python3
"""What the desk cat costs while it sits on the desk all day.

Starts the built program on a private Xvfb with openbox and xcompmgr, runs Debian's oneko on the
same desktop as the peer, and for each state samples the CPU and memory of the program's whole
process tree (the program and its web engine processes) over one window:

  rest     the cat at home (sitting, idling, napping), the user present (pointer moved every 5 s)
  moving   the cat walking the whole time (its walk in from the right edge of a very wide screen)
  hidden   the cat hidden in the settings, the user present
  away     the user away (no input; the away limit is shortened to 20 s to save time)

Each state is a fresh start of the program over a preferences file written for it. Prints one
line per state with its figures and its ratio to oneko's in the same window.

  bench/cat_cost.py [--program build/brisko-desk] [--window 60] [--states rest,moving,...]
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")
WIDTH, HEIGHT = 7680, 1000  # wide enough for a minute's walk at 120 points a second
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def children_of(pid):
    """Every live descendant of pid, pid included."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rfind(")") + 2:].split()[1])
        parents.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(parents.get(p, []))
    return tree


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rfind(")") + 2:].split()
    name = stat[stat.find("(") + 1:stat.rfind(")")]
    return name, int(fields[11]) + int(fields[12])


def memory_kib(pid):
    rss = pss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


class TreeSampler:
    """CPU ticks per process of a tree over a window, processes that come and go included."""

    def __init__(self, root_pid):
        self.root = root_pid
        self.first, self.last, self.names = {}, {}, {}
        self.memory = []

    def sample(self):
        total_rss = total_pss = 0
        for pid in children_of(self.root):
            got = cpu_ticks(pid)
            if got is None:
                continue
            name, ticks = got
            self.first.setdefault(pid, ticks)
            self.last[pid] = ticks
            self.names[pid] = name
            rss, pss = memory_kib(pid)
            total_rss += rss
            total_pss += pss
        self.memory.append((total_rss, total_pss))

    def cpu_percent(self, seconds):
        by_name = {}
        for pid, ticks in self.last.items():
            used = ticks - self.first[pid]
            key = "program" if pid == self.root else self.names[pid]
            by_name[key] = by_name.get(key, 0) + used
        scale = 100.0 / (CLK_TCK * seconds)
        return {k: v * scale for k, v in by_name.items()}

    def memory_mib(self):
        if not self.memory:
            return 0.0, 0.0
        rss = sum(m[0] for m in self.memory) / len(self.memory) / 1024
        pss = sum(m[1] for m in self.memory) / len(self.memory) / 1024
        return rss, pss


def start_display(workdir):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
         "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read_end)
    display = ":" + number.decode().strip()
    env = dict(os.environ, DISPLAY=display, HOME=workdir)
    helpers = [
        subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL),
        subprocess.Popen(["xcompmgr"], env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL),
    ]
    for _ in range(100):
        ok = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                            capture_output=True, text=True)
        if "window id" in ok.stdout:
            break
        time.sleep(0.1)
    return xvfb, helpers, env


def write_preferences(config_home, values):
    folder = os.path.join(config_home, "brisko-desk")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    tagged = {}
    for key, value in values.items():
        if isinstance(value, bool):
            tagged[key] = {"bool": value}
        elif isinstance(value, int):
            tagged[key] = {"int": value}
        elif isinstance(value, float):
            tagged[key] = {"double": value}
        else:
            tagged[key] = {"text": value}
    path = os.path.join(folder, "preferences.json")
    with open(path, "w") as f:
        json.dump(tagged, f)
    os.chmod(path, 0o600)


def program_environment(env, home, values, **extra):
    """The environment of one start of the program: a home of its own under `home` with its
    preferences written; `extra` adds variables."""
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    config = os.path.join(home, "config")
    write_preferences(config, values)
    return dict(env, HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime,
                XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_DATA_HOME=os.path.join(home, "data"), **extra)


def start_program(program, penv, log, label):
    """Starts the program with its output appended to the log under a heading."""
    with open(log, "a") as out:
        out.write(f"--- {label}\n")
        out.flush()
        return subprocess.Popen([program], env=penv, stdout=out, stderr=out)


def end(processes, wait=5):
    """Asks each process to end, and makes it after `wait` seconds."""
    for p in processes:
        p.terminate()
        try:
            p.wait(wait)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def move_pointer(env, step):
    # XTEST motion, which resets the idle time as a real user does; oneko chases it.
    x = 400 + (step % 2) * 300
    y = 300 + (step % 3) * 120
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


STATES = {
    # name: (preferences, seconds to settle before the window, move the pointer)
    "rest": ({"homeX": float(WIDTH - 400), "homeY": 40.0}, 25, True),
    "moving": ({"homeX": 100.0, "homeY": 40.0}, 4, True),
    "hidden": ({"homeX": float(WIDTH - 400), "homeY": 40.0, "catHidden": True}, 15, True),
    "away": ({"homeX": float(WIDTH - 400), "homeY": 40.0, "awayAfter": 20.0}, 30, False),
}


def run_state(name, program, env, workdir, window, oneko_pid, log):
    prefs, settle, present = STATES[name]
    home = tempfile.mkdtemp(prefix=f"{name}-", dir=workdir)
    penv = program_environment(env, home, {"didOnboard": True, "catSize": 150.0, **prefs})
    proc = start_program(program, penv, log, name)
    step = 0
    try:
        deadline = time.monotonic() + settle
        next_move = time.monotonic()
        while time.monotonic() < deadline:
            if present and time.monotonic() >= next_move:
                move_pointer(env, step)
                step += 1
                next_move += 5
            time.sleep(0.2)
        if proc.poll() is not None:
            sys.exit(f"the program ended early in state {name}; see {log}")
        tree, peer = TreeSampler(proc.pid), TreeSampler(oneko_pid)
        tree.sample()
        peer.sample()
        began = time.monotonic()
        next_sample = began + 1
        while time.monotonic() - began < window:
            now = time.monotonic()
            if present and now >= next_move:
                move_pointer(env, step)
                step += 1
                next_move += 5
            if now >= next_sample:
                tree.sample()
                peer.sample()
                next_sample += 1
            time.sleep(0.05)
        tree.sample()
        peer.sample()
        seconds = time.monotonic() - began
    finally:
        end([proc], 10)
    return tree.cpu_percent(seconds), tree.memory_mib(), peer.cpu_percent(seconds), \
        peer.memory_mib()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=60.0)
    parser.add_argument("--states", default="rest,moving,hidden,away")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop", "oneko"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/games/{tool}"):
            sys.exit(f"{tool} is missing (bench/cat-cost.sh installs what it needs)")
    states = [s for s in args.states.split(",") if s]
    for s in states:
        if s not in STATES:
            sys.exit(f"unknown state {s}; known: {', '.join(STATES)}")

    workdir = tempfile.mkdtemp(prefix="brisko-cat-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = start_display(workdir)
    oneko = shutil.which("oneko") or "/usr/games/oneko"
    peer = subprocess.Popen([oneko], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    rows = []
    try:
        for name in states:
            rows.append((name,) + run_state(name, args.program, env, workdir, args.window,
                                            peer.pid, log))
    finally:
        end([peer] + helpers + [xvfb])

    print(f"window {args.window:.0f} s per state; program log: {log}")
    print(f"{'state':8} {'tree CPU %':>10} {'program %':>10} {'others %':>9} "
          f"{'RSS MiB':>8} {'PSS MiB':>8} {'oneko %':>8} {'oneko MiB':>9} {'CPU ratio':>9}")
    for name, cpu, (rss, pss), peer_cpu, (peer_rss, _) in rows:
        total = sum(cpu.values())
        program = cpu.get("program", 0.0)
        peer_total = sum(peer_cpu.values())
        ratio = f"{total / peer_total:.0f}x" if peer_total > 0 else "-"
        print(f"{name:8} {total:10.2f} {program:10.2f} {total - program:9.2f} "
              f"{rss:8.0f} {pss:8.0f} {peer_total:8.2f} {peer_rss:9.1f} {ratio:>9}")
        detail = ", ".join(f"{k} {v:.2f}" for k, v in sorted(cpu.items(), key=lambda kv: -kv[1])
                           if v >= 0.05)
        print(f"{'':8} by process: {detail or 'none above 0.05 %'}")


if __name__ == "__main__":
    main()
