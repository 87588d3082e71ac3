#!/usr/bin/python3
"""Harlix's window on real screens: its fitted size and centre, and a close while disconnected
that ends the app with nothing left running."""

import unittest

import a11y
import harlix_live


class Window(unittest.TestCase):
    def test_fitted_and_centred_on_each_screen(self):
        # Xvfb has no window manager, so the visible area is the whole screen.
        cases = [
            {"name": "full HD", "screen": (1920, 1080), "size": (1100, 700)},
            {"name": "720p: 90 % of the height", "screen": (1280, 720), "size": (1100, 648)},
        ]
        for case in cases:
            with self.subTest(case["name"]), a11y.Screen(*case["screen"]) as screen:
                app, window, _tray = harlix_live.start(screen)
                x, y, w, h = screen.geometry(window)
                self.assertEqual((w, h), case["size"], case["name"])
                sw, sh = case["screen"]
                self.assertLessEqual(abs(x - (sw - w) // 2), 1, (case["name"], x))
                self.assertLessEqual(abs(y - (sh - h) // 2), 1, (case["name"], y))
                self.assertEqual(screen.x.title_of(window), "Harlix")
                screen.screenshot(f"window-{sw}x{sh}")
                app.stop()

    def test_close_while_disconnected_quits_and_leaves_nothing(self):
        with a11y.Screen(1920, 1080) as screen:
            app, window, tray = harlix_live.start(screen)
            harlix_live.wait_attached(tray)
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())
            screen.wait_no_tray(app)
            self.assertEqual(screen.leftovers(), [], "processes of the app still running")


if __name__ == "__main__":
    a11y.main(options=("program",))
