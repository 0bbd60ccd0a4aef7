#!/usr/bin/env python3
"""How soon the cat stares at a Shorts tab and closes it, in Firefox beside Chromium.

Starts the built program on a private Xvfb with openbox, and for each browser asked for
(Debian's Chromium, Debian's Firefox ESR) a fresh profile with Brisko's extension and host,
pages served over TLS by a local server standing in for youtube.com. Then, round after
round, it opens a new Shorts tab in the browser in front and times, from the moment the
browser has taken the address:

  stare   the guard reports the page and the cat starts its stare (the program's
          "brisko.guard" log: "drift")
  close   the cat's swat has closed the tab ("closed")

and, unless --no-reads, the bridge's read round trip as the end-to-end test measures it
(build/tests/e2e/test_e2e_browser, 100 reads of a settled page).

  bench/browser_cost.py [--program build/brisko-desk] [--browsers chromium,firefox]
                        [--rounds 8] [--no-reads]
"""

import argparse
import http.server
import json
import os
import re
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cat_cost  # noqa: E402  the display, the preferences and the program's start

cat_cost.WIDTH, cat_cost.HEIGHT = 1280, 800
ROOT = cat_cost.ROOT
HOST = os.path.join(ROOT, "build", "brisko-native-host")
XPI = os.path.join(ROOT, "build", "bridge@brisko.desk.xpi")
INSTALL = os.path.join(ROOT, "scripts", "install-browser-bridge.sh")

BROWSERS = {
    "chromium": {"launcher": "/usr/bin/chromium", "file": "/usr/lib/chromium/chromium",
                 "class": "Chromium"},
    "firefox": {"launcher": "/usr/bin/firefox-esr", "file": "/usr/lib/firefox-esr/firefox-esr",
                "class": "firefox-esr"},
}

FIREFOX_PREFS = """\
user_pref("network.dns.localDomains", "www.youtube.com,example.org");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("datareporting.policy.firstRunURL", "");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("app.update.enabled", false);
user_pref("extensions.update.enabled", false);
"""


class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # noqa: N802
        host = self.headers.get("Host", "")
        if host.startswith("www.youtube.com") and self.path.startswith("/shorts"):
            body = b"<!DOCTYPE html><title>Shorts</title><h1>Endless short videos</h1>"
        else:
            body = b"<!DOCTYPE html><title>Article</title><h1>A calm article</h1>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def serve(workdir):
    """The page server, and the authority that signed its certificate (Firefox trusts an
    authority of ours in its profile, never a certificate that stands for both)."""
    cert, key = os.path.join(workdir, "cert.pem"), os.path.join(workdir, "key.pem")
    ca, ca_key = os.path.join(workdir, "ca.pem"), os.path.join(workdir, "ca.key")
    csr, ext = os.path.join(workdir, "leaf.csr"), os.path.join(workdir, "leaf.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:www.youtube.com,DNS:example.org\nbasicConstraints=CA:FALSE\n")
    for args in (["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key, "-out", ca,
                  "-days", "2", "-subj", "/CN=Brisko bench authority"],
                 ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj",
                  "/CN=www.youtube.com"],
                 ["x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                  "-out", cert, "-days", "2", "-extfile", ext]):
        subprocess.run(["openssl"] + args, check=True, capture_output=True)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, ca


class ProgramLog:
    """The program's guard lines as they come, each with the moment it came."""

    def __init__(self, proc, copy):
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, args=(proc, copy), daemon=True).start()

    def read(self, proc, copy):
        for raw in proc.stderr:
            now = time.monotonic()
            copy.write(raw)
            copy.flush()
            line = raw.decode(errors="replace")
            if "drift:" in line or "closed:" in line:
                with self.lock:
                    self.lines.append((now, line.strip()))

    def first_after(self, word, since, limit):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            with self.lock:
                for at, line in self.lines:
                    if at >= since and word in line:
                        return at
            time.sleep(0.005)
        return None


def browser_env(penv, name, bus):
    env = dict(penv)
    env.pop("QT_LOGGING_RULES", None)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus if name == "firefox" else "disabled:"
    env["MOZ_CRASHREPORTER_DISABLE"] = "1"
    return env


def browser_args(name, profile):
    if name == "firefox":
        return ["--profile", profile]
    args = [f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-gpu", "--password-store=basic", "--disable-quic",
            "--host-resolver-rules=MAP * 127.0.0.1", "--ignore-certificate-errors",
            "--window-size=1100,700",
            f"--load-extension={os.path.join(ROOT, 'resources', 'browser-extension')}"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")
    return args


def prepare_profile(name, profile, home, cert):
    os.makedirs(profile, exist_ok=True)
    if name == "firefox":
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            prefs.write(FIREFOX_PREFS)
        subprocess.run(["certutil", "-N", "-d", f"sql:{profile}", "--empty-password"],
                       check=True, capture_output=True)
        subprocess.run(["certutil", "-A", "-d", f"sql:{profile}", "-n", "bench", "-t", "C,,",
                        "-i", cert], check=True, capture_output=True)
        subprocess.run([INSTALL, "--xpi", XPI, "--firefox-profile", profile], check=True,
                       capture_output=True)
        # What the program writes below the user's home for Firefox, before it starts.
        hosts = os.path.join(home, ".mozilla", "native-messaging-hosts")
        allowed = {"allowed_extensions": ["bridge@brisko.desk"]}
    else:
        # What the program writes for a user's own Chromium profile, in this one (a browser
        # started with --user-data-dir reads only that one's).
        hosts = os.path.join(profile, "NativeMessagingHosts")
        allowed = {"allowed_origins": ["chrome-extension://ijhceackebhgapoicbocldaobefeeomb/"]}
    os.makedirs(hosts, exist_ok=True)
    with open(os.path.join(hosts, "desk.brisko.bridge.json"), "w") as f:
        json.dump({"name": "desk.brisko.bridge", "description": "Brisko", "path": HOST,
                   "type": "stdio", **allowed}, f)


def host_connected(display):
    """A native host of ours runs on this display (it connects to the program at once)."""
    target = os.path.realpath(HOST)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(f"/proc/{entry}/exe") != target:
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"DISPLAY={display}".encode() in f.read().split(b"\0"):
                    return True
        except OSError:
            continue
    return False


def activate(env, window_class):
    found = subprocess.run(["xdotool", "search", "--class", window_class], env=env,
                           capture_output=True, text=True).stdout.split()
    if found:
        subprocess.run(["xdotool", "windowactivate", found[-1]], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_browser(name, program, env, workdir, port, cert, rounds, log):
    facts = BROWSERS[name]
    home = tempfile.mkdtemp(prefix=f"{name}-", dir=workdir)
    penv = cat_cost.program_environment(env, home, {"didOnboard": True, "catSize": 150.0},
                                        DBUS_SESSION_BUS_ADDRESS="disabled:",
                                        QT_LOGGING_RULES="brisko.guard.debug=true")
    bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                          "--print-pid=1"], capture_output=True, text=True, check=True)
    bus_address, bus_pid = bus.stdout.split("\n")[:2]
    profile = os.path.join(home, "profile")
    prepare_profile(name, profile, home, cert)
    benv = browser_env(penv, name, bus_address)
    proc = subprocess.Popen([program], env=penv, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    guard = ProgramLog(proc, log)
    article = f"https://example.org:{port}/article"
    browser = subprocess.Popen([facts["launcher"]] + browser_args(name, profile) + [article],
                               env=benv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    stares, closes = [], []
    try:
        deadline = time.monotonic() + 40
        while not host_connected(env["DISPLAY"]) and time.monotonic() < deadline:
            time.sleep(0.2)
        if not host_connected(env["DISPLAY"]):
            sys.exit(f"{name}: the extension's host never started; see {log.name}")
        time.sleep(3)
        for n in range(rounds):
            activate(env, facts["class"])
            time.sleep(1)
            shorts = f"https://www.youtube.com:{port}/shorts/bench-{n}"
            subprocess.run([facts["launcher"]] + browser_args(name, profile) + [shorts],
                           env=benv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=30)
            t0 = time.monotonic()
            stare = guard.first_after("drift:", t0 - 0.2, 15)
            closed = guard.first_after("closed:", t0, 20)
            if stare is None or closed is None:
                print(f"  {name} round {n}: no {'stare' if stare is None else 'close'}",
                      file=sys.stderr)
                continue
            stares.append(max(0.0, stare - t0))
            closes.append(closed - t0)
            # The cat walks home before the next round.
            time.sleep(4)
    finally:
        cat_cost.end([proc], 10)
        try:
            os.killpg(browser.pid, 15)
        except OSError:
            pass
        browser.wait(10)
        subprocess.run(["kill", bus_pid], stderr=subprocess.DEVNULL)
    return stares, closes


def read_round_trip(name):
    test = os.path.join(ROOT, "build", "tests", "e2e", "test_e2e_browser")
    if not os.access(test, os.X_OK):
        return None
    out = subprocess.run([test, name, "--gtest_filter=*ClosesExactlyThatTab*"],
                         capture_output=True, text=True, timeout=300).stdout
    found = re.search(r"p50 ([0-9.]+) ms, p90 ([0-9.]+) ms, p99 ([0-9.]+) ms", out)
    return tuple(float(v) for v in found.groups()) if found else None


def figures(values):
    if not values:
        return "-"
    return (f"p50 {statistics.median(values):.2f} s, min {min(values):.2f} s, "
            f"max {max(values):.2f} s ({len(values)})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "brisko-desk"))
    parser.add_argument("--browsers", default="chromium,firefox")
    parser.add_argument("--rounds", type=int, default=8)
    parser.add_argument("--no-reads", action="store_true")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "openssl", "certutil", "dbus-daemon"):
        if not shutil.which(tool):
            sys.exit(f"missing {tool}")
    names = [b for b in args.browsers.split(",") if b]
    workdir = tempfile.mkdtemp(prefix="brisko-browser-cost-")
    xvfb, helpers, env = cat_cost.start_display(workdir)
    server, cert = serve(workdir)
    results = {}
    try:
        with open(os.path.join(workdir, "program.log"), "wb") as log:
            for name in names:
                if not os.access(BROWSERS[name]["file"], os.X_OK):
                    print(f"{name}: not installed, left out")
                    continue
                results[name] = run_browser(name, args.program, env, workdir,
                                            server.server_address[1], cert, args.rounds, log)
    finally:
        server.shutdown()
        cat_cost.end(helpers + [xvfb])
    for name, (stares, closes) in results.items():
        print(f"{name}: tab in front to stare: {figures(stares)}")
        print(f"{name}: tab in front to close: {figures(closes)}")
        if not args.no_reads:
            reads = read_round_trip(name)
            if reads:
                print(f"{name}: bridge read round trip: p50 {reads[0]:.2f} ms, "
                      f"p90 {reads[1]:.2f} ms, p99 {reads[2]:.2f} ms")
    if "chromium" in results and "firefox" in results:
        chromium, firefox = results["chromium"], results["firefox"]
        for label, a, b in (("stare", chromium[0], firefox[0]), ("close", chromium[1], firefox[1])):
            if a and b:
                print(f"Firefox minus Chromium, {label} p50: "
                      f"{statistics.median(b) - statistics.median(a):+.2f} s")
    shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
