#!/usr/bin/env python3
"""What the desk cat costs while it sits on the desk all day, and the windows beside it.

Starts the built program on a private Xvfb with openbox and xcompmgr, runs Debian's oneko on the
same desktop as the peer, and for each state samples the CPU and memory of the program's whole
process tree (the program and its web engine processes) over one window:

  rest     the cat at home (sitting, idling, napping), the user present (pointer moved every 5 s)
  moving   the cat walking the whole time (its walk in from the right edge of a very wide screen)
  hidden   the cat hidden in the settings, the user present
  away     the user away (no input; the away limit is shortened to 20 s to save time)
  back     the user back after being away (away 30 s, then present again from 3 s before)
  return   the first 10 s after the user comes back (away 30 s; the window opens as they do),
           three times in one start: the figure is the three windows together

and, on the same desktop and beside the same resting cat, the windows (bench/tour_cost.py and
bench/settings_cost.py, which also run alone):

  tour     each step of the welcome tour at rest, and the move to each next step
  settings each pane of the settings window at rest; memory open, and after closing it
  both     the tour and the settings window open together

Each state is a fresh start of the program over a preferences file written for it. Prints one
line per state with its figures, its ratio to oneko's and to the resting cat's in the same run.

  bench/cat_cost.py [--program build/brisko-desk] [--window 60] [--pane-window 30]
                    [--states rest,moving,hidden,away,back,return,tour,settings,both]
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


def run_ns(pid):
    """Nanoseconds every thread of pid has run, from the scheduler's own count."""
    total = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def tree_run_ns(root):
    return sum(run_ns(pid) for pid in children_of(root))


def timeline(root, seconds, step=0.05):
    """(seconds from now, CPU % of one core over the step before) every step, for seconds."""
    points, began = [], time.monotonic()
    last_t, last_ns = began, tree_run_ns(root)
    while time.monotonic() - began < seconds:
        time.sleep(step)
        now, ns = time.monotonic(), tree_run_ns(root)
        points.append((now - began, 100.0 * (ns - last_ns) / 1e9 / max(now - last_t, 1e-6)))
        last_t, last_ns = now, ns
    return points


def settle_time(points, rest, since=0.0):
    """When the tree is back at rest: the end of the last quarter second busier than the
    rest plus 3 points of a core, counted from `since`."""
    window, busy_until = 0.25, since
    for i in range(len(points)):
        t = points[i][0]
        inside = [c for (u, c) in points if t - window < u <= t]
        if inside and sum(inside) / len(inside) > rest + 3.0:
            busy_until = t
    return max(0.0, busy_until - since)


def busy_cpu(points, until):
    inside = [c for (t, c) in points if t <= max(until, 0.25)]
    return sum(inside) / len(inside) if inside else 0.0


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
        # Ticks of the windows before the one sampled now.
        self.before = {}
        self.memory = []

    def sample(self, fresh=False):
        """Reads the tree; `fresh` begins a new window, what was used since the last one
        not counted."""
        if fresh:
            for pid, ticks in self.last.items():
                self.before[pid] = self.before.get(pid, 0) + ticks - self.first[pid]
            self.first, self.last = {}, {}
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
        for pid in set(self.last) | set(self.before):
            used = self.before.get(pid, 0) + self.last.get(pid, 0) - self.first.get(pid, 0)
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


def sample_tree(pid, seconds, poke=None):
    """CPU by process name and memory of pid's tree over `seconds`, one sample a second;
    `poke` runs between samples (to move the pointer)."""
    tree = TreeSampler(pid)
    tree.sample()
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        time.sleep(1)
        if poke:
            poke()
        tree.sample()
    return tree.cpu_percent(time.monotonic() - began), tree.memory_mib()


def pss_mib(pid):
    return sum(memory_kib(p)[1] for p in children_of(pid)) / 1024


class Pointer:
    """Moves the pointer every 5 s, as a present user does."""

    def __init__(self, env):
        self.env, self.step, self.next = env, 0, time.monotonic()

    def __call__(self):
        if time.monotonic() >= self.next:
            move_pointer(self.env, self.step)
            self.step += 1
            self.next += 5


def start_display(workdir, width=None, height=None):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
         f"{width or WIDTH}x{height or HEIGHT}x24",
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
    # name: (preferences, seconds to settle before the window, move the pointer; seconds of
    # that settling the user is away first)
    "rest": ({"homeX": float(WIDTH - 400), "homeY": 40.0}, 25, True, 0),
    "moving": ({"homeX": 100.0, "homeY": 40.0}, 4, True, 0),
    "hidden": ({"homeX": float(WIDTH - 400), "homeY": 40.0, "catHidden": True}, 15, True, 0),
    "away": ({"homeX": float(WIDTH - 400), "homeY": 40.0, "awayAfter": 20.0}, 30, False, 0),
    "back": ({"homeX": float(WIDTH - 400), "homeY": 40.0, "awayAfter": 20.0}, 33, True, 30),
    "return": ({"homeX": float(WIDTH - 400), "homeY": 40.0, "awayAfter": 20.0}, 30, True, 30),
}
# States measured over a window of their own, whatever the others' is.
STATE_WINDOWS = {"return": 10.0}
# States measured again after the user was away once more, as often as this in one start: a
# 10 s window alone is at the mercy of whether the cat's next wander falls in it.
STATE_CYCLES = {"return": 3}
DESK_STATES = list(STATES)
WINDOW_STATES = ["tour", "settings", "both"]


def run_state(name, program, env, workdir, window, oneko_pid, log):
    prefs, settle, present, away = STATES[name]
    window = STATE_WINDOWS.get(name, window)
    home = tempfile.mkdtemp(prefix=f"{name}-", dir=workdir)
    penv = program_environment(env, home, {"didOnboard": True, "catSize": 150.0, **prefs})
    proc = start_program(program, penv, log, name)
    step = 0
    try:
        began = time.monotonic()
        deadline = began + settle
        next_move = began + away
        while time.monotonic() < deadline:
            if present and time.monotonic() >= next_move:
                move_pointer(env, step)
                step += 1
                next_move += 5
            time.sleep(0.2)
        tree, peer = TreeSampler(proc.pid), TreeSampler(oneko_pid)
        seconds = 0.0
        for cycle in range(STATE_CYCLES.get(name, 1)):
            if cycle:
                # Away again (no input), then back.
                time.sleep(away)
                next_move = time.monotonic()
            if proc.poll() is not None:
                sys.exit(f"the program ended early in state {name}; see {log}")
            tree.sample(fresh=True)
            peer.sample(fresh=True)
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
            seconds += time.monotonic() - began
    finally:
        end([proc], 10)
    return tree.cpu_percent(seconds), tree.memory_mib(), peer.cpu_percent(seconds), \
        peer.memory_mib()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--window", type=float, default=60.0)
    parser.add_argument("--pane-window", type=float, default=30.0)
    parser.add_argument("--states", default=",".join(DESK_STATES + WINDOW_STATES))
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop", "xwininfo", "oneko"):
        if not shutil.which(tool) and not os.path.exists(f"/usr/games/{tool}"):
            sys.exit(f"{tool} is missing (bench/cat-cost.sh installs what it needs)")
    states = [s for s in args.states.split(",") if s]
    for s in states:
        if s not in STATES and s not in WINDOW_STATES:
            sys.exit(f"unknown state {s}; known: {', '.join(DESK_STATES + WINDOW_STATES)}")
    desk = [s for s in states if s in STATES]
    windows = [s for s in states if s in WINDOW_STATES]
    if windows and "rest" not in desk:
        desk.insert(0, "rest")  # the windows are measured beside the resting cat

    workdir = tempfile.mkdtemp(prefix="brisko-cat-cost-")
    log = os.path.join(workdir, "program.log")
    xvfb, helpers, env = start_display(workdir)
    oneko = shutil.which("oneko") or "/usr/games/oneko"
    peer = subprocess.Popen([oneko], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    rows, window_rows = [], []
    try:
        for name in desk:
            rows.append((name,) + run_state(name, args.program, env, workdir, args.window,
                                            peer.pid, log))
        rest = next(sum(r[1].values()) for r in rows if r[0] == "rest") if windows else None
        rest_pss = next(r[2][1] for r in rows if r[0] == "rest") if windows else None
        if windows:
            import settings_cost
            import tour_cost
            run = {"program": args.program, "env": env, "workdir": workdir, "log": log,
                   "window": args.pane_window}
            for name in windows:
                if name == "tour":
                    window_rows += tour_cost.measure_tour(**run)
                elif name == "settings":
                    window_rows += settings_cost.measure_settings(**run)
                else:
                    window_rows += settings_cost.measure_both(**run)
    finally:
        end([peer] + helpers + [xvfb])

    print(f"window {args.window:.0f} s per state (return: {STATE_WINDOWS['return']:.0f} s); "
          f"program log: {log}")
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
    if window_rows:
        print()
        print_window_rows(window_rows, rest, rest_pss, args.pane_window)


def print_window_rows(rows, rest, rest_pss, window):
    """The windows' rows beside the resting desk cat: (what, CPU %, PSS MiB, note)."""
    print(f"windows, {window:.0f} s each, beside the resting desk cat: {rest:.2f} % of a core, "
          f"PSS {rest_pss:.0f} MiB")
    print(f"{'what':34} {'tree CPU %':>10} {'x rest':>7} {'PSS MiB':>8} {'+PSS':>6}  note")
    for what, cpu, pss, note in rows:
        ratio = f"{cpu / rest:.1f}x" if rest and rest > 0 and cpu is not None else "-"
        cpu_text = f"{cpu:10.2f}" if cpu is not None else f"{'-':>10}"
        pss_text = f"{pss:8.0f} {pss - rest_pss:+6.0f}" if pss else f"{'-':>8} {'-':>6}"
        print(f"{what:34} {cpu_text} {ratio:>7} {pss_text}  {note}")


def measure_rest(program, env, workdir, log, window, then=None):
    """The desk cat alone at rest, as the windows' suites see it first: CPU %, PSS MiB, and
    what then(pid) reads of the tree at the end, if given."""
    home = tempfile.mkdtemp(prefix="rest-", dir=workdir)
    penv = program_environment(env, home, {"didOnboard": True, "catSize": 150.0,
                                           "homeX": float(WIDTH - 400), "homeY": 40.0})
    proc = start_program(program, penv, log, "rest")
    poke = Pointer(env)
    try:
        deadline = time.monotonic() + 25
        while time.monotonic() < deadline:
            poke()
            time.sleep(0.2)
        cpu, (_, pss) = sample_tree(proc.pid, window, poke)
        extra = then(proc.pid) if then else None
    finally:
        end([proc], 10)
    return (sum(cpu.values()), pss) if then is None else (sum(cpu.values()), pss, extra)


if __name__ == "__main__":
    main()
