#!/usr/bin/python3
"""Launch figures of the real Harlix on Xvfb, through the screen harness (tests/support/a11y):
start to the first frame drawn into the window (its centre leaves the black it is mapped with),
beside a bare view with one rectangle, and again over a store of 10,000 configurations in 50
subscriptions (added through harlix-inspect from a local HTTP server), with the resident memory
at that frame; second launch to the window's focus; `Harlix --quit` to the first one's exit.
Medians of ten.

    app_launch_bench.py --program bin/Harlix --bare bin/harlix_screen_probe --inspect bin/harlix-inspect [--runs 10]
"""

import base64
import http.server
import json
import os
import re
import statistics
import threading
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support", "a11y"))
import a11y  # noqa: E402

# Nothing of the app's endpoint discovery leaves the machine (every address on a closed local port).
os.environ["HARLIX_BUILTIN"] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "app",
                                            "live", "offline_builtin.json")


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def figures(name, values, unit="ms"):
    print(f"{name:34s} median {statistics.median(values):7.1f} {unit}  min {min(values):7.1f}  "
          f"max {max(values):7.1f}  (n={len(values)})", flush=True)


SUBSCRIPTIONS, PER_SUBSCRIPTION = 50, 200


def subscription_body(group):
    links = [f"vless://{group:04d}{i:04d}-4d53-ad4f-8cda48b30000@n{i}.g{group}.example.com:443?security=tls&"
             f"type=ws&path=%2Fws&sni=cdn-{i}.example.com#Group%20{group}%20node%20{i}" for i in range(PER_SUBSCRIPTION)]
    return base64.b64encode("\n".join(links).encode())


class _Subscriptions(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = subscription_body(int(self.path.strip("/s") or 0))
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def fill_store(screen, inspect):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), _Subscriptions)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        for g in range(SUBSCRIPTIONS):
            code, out = screen.run(inspect, "subs", "add", f"http://127.0.0.1:{server.server_port}/s{g}",
                                   f"Group {g}", timeout=60)
            if code != 0:
                raise AssertionError(f"subs add {g}: {out}")
    finally:
        server.shutdown()
        server.server_close()
    code, out = screen.run(inspect, "subs", "list", timeout=60)
    start = re.search(r"^\[$", out, re.M)  # the listing, after the log lines the output also holds
    listed = json.loads(out[start.start():out.rindex("]") + 1]) if start else []
    stored = sum(len(s["configUris"]) for s in listed)
    if (len(listed), stored) != (SUBSCRIPTIONS, SUBSCRIPTIONS * PER_SUBSCRIPTION):
        raise AssertionError(f"the store holds {len(listed)} subscriptions, {stored} configurations")


def first_frame(screen, program, *args):
    """(ms from the launch to the first frame in the window, resident MB then, the app)."""
    t0 = time.monotonic()
    app = screen.launch(program, *args)
    window = a11y.poll(lambda: screen.windows(app) and screen.windows(app)[0], "the window", interval=0.001)
    screen.wait_painted(window)
    ms = (time.monotonic() - t0) * 1000
    return ms, rss_mb(app.pid), app


class Launch(unittest.TestCase):
    def test_start_to_first_frame(self):
        # Each kind in one screen's folders: its first start there fills the per-user caches
        # (fontconfig's above all) and is shown apart; the ten after it are the ones timed.
        runs = int(a11y.args.runs)
        results = {}
        # An empty store opens on the onboarding screen, one with configurations on the dashboard.
        kinds = [("bare view", a11y.args.bare, ("--bare",), False),
                 ("Harlix, empty store (onboarding)", a11y.args.program, (), False),
                 ("Harlix, 10,000 configs (dashboard)", a11y.args.program, (), True)]
        for name, program, args, filled in kinds:
            with a11y.Screen(1920, 1080) as screen:
                if filled:
                    fill_store(screen, a11y.args.inspect)
                first_ms, first_mb, app = first_frame(screen, program, *args)
                app.stop()
                times, memory = [], []
                for _ in range(runs):
                    ms, mb, app = first_frame(screen, program, *args)
                    times.append(ms)
                    memory.append(mb)
                    app.stop()
                results[name] = (first_ms, first_mb, times, memory)
        print()
        bare = statistics.median(results["bare view"][2])
        for name, (first_ms, first_mb, times, memory) in results.items():
            print(f"{name}: first start in fresh folders {first_ms:.1f} ms, {first_mb:.1f} MB resident")
            figures("  start to first frame", times)
            print(f"{'':34s} {statistics.median(times) / bare:.2f}x the bare view")
            figures("  resident at first frame", memory, "MB")

    def test_second_launch_and_quit(self):
        program, runs = a11y.args.program, int(a11y.args.runs)
        to_window, to_focus, to_exit, memory = [], [], [], []
        for _ in range(runs):
            with a11y.Screen(1920, 1080) as screen:
                t0 = time.monotonic()
                first = screen.launch(program)
                window = a11y.poll(lambda: screen.windows(first) and screen.windows(first)[0], "the window",
                                   interval=0.001)
                to_window.append((time.monotonic() - t0) * 1000)
                tray = screen.wait_tray(first)
                memory.append(rss_mb(first.pid))

                # Hidden in the tray (with no window manager, focus taken elsewhere by the test
                # is newer than any the app may ask for, so only a hidden window shows the call).
                a11y.poll(lambda: tray.tooltip() != "Harlix" and tray, "the tray to follow the connection")
                tray.click("Show / Hide Harlix")
                screen.wait_no_window(first)
                t0 = time.monotonic()
                second = screen.launch(program)
                a11y.poll(lambda: screen.x.focused() == window, "the focus on the window", interval=0.001)
                to_focus.append((time.monotonic() - t0) * 1000)
                self.assertEqual(second.wait_exit(), 0, second.output())

                t0 = time.monotonic()
                quitter = screen.launch(program, "--quit")
                a11y.poll(lambda: first.proc.poll() is not None, "the first one to exit", interval=0.001)
                to_exit.append((time.monotonic() - t0) * 1000)
                self.assertEqual(first.proc.returncode, 0, first.output())
                self.assertEqual(quitter.wait_exit(), 0, quitter.output())
        print()
        figures("Harlix: start to a mapped window", to_window)
        figures("resident memory with the window up", memory, "MB")
        figures("second launch to the window's focus", to_focus)
        figures("--quit to the first one's exit", to_exit)


if __name__ == "__main__":
    if "--runs" not in sys.argv:
        sys.argv += ["--runs", "10"]
    a11y.main(options=("program", "bare", "inspect", "runs"))
