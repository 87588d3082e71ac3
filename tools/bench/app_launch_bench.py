#!/usr/bin/python3
"""Launch figures of the real Harlix on Xvfb, through the screen harness (tests/support/a11y):
start to a mapped window, second launch to the window's focus, `Harlix --quit` to the first
one's exit; medians of ten, and the resident memory once the window is up.

    app_launch_bench.py --program build/bin/Harlix [--runs 10]
"""

import os
import statistics
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support", "a11y"))
import a11y  # noqa: E402


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def figures(name, values, unit="ms"):
    print(f"{name:34s} median {statistics.median(values):7.1f} {unit}  min {min(values):7.1f}  "
          f"max {max(values):7.1f}  (n={len(values)})", flush=True)


class Launch(unittest.TestCase):
    def test_figures(self):
        program, runs = a11y.args.program, int(a11y.args.runs)
        to_window, to_focus, to_exit, memory = [], [], [], []
        for _ in range(runs):
            with a11y.Screen(1920, 1080) as screen:
                t0 = time.monotonic()
                first = screen.launch(program)
                window = a11y.poll(lambda: screen.windows(first) and screen.windows(first)[0], "the window",
                                   interval=0.001)
                to_window.append((time.monotonic() - t0) * 1000)
                screen.wait_tray(first)
                memory.append(rss_mb(first.pid))

                screen.focus_away()
                a11y.poll(lambda: screen.x.focused() != window, "the focus to leave")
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
        figures("start to a mapped window", to_window)
        figures("resident memory with the window up", memory, "MB")
        figures("second launch to the window's focus", to_focus)
        figures("--quit to the first one's exit", to_exit)


if __name__ == "__main__":
    if "--runs" not in sys.argv:
        sys.argv += ["--runs", "10"]
    a11y.main(options=("program", "runs"))
