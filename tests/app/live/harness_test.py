#!/usr/bin/python3
"""The screen harness against a probe whose window, button and tray are known, so a fault of
the harness is not mistaken for one of the app."""

import os
import unittest

import a11y


class Harness(unittest.TestCase):
    def test_window_tree_and_press(self):
        with a11y.Screen(1280, 720) as screen:
            app = screen.launch(a11y.args.program)
            win = screen.wait_window(app)
            self.assertEqual(screen.geometry(win)[2:], (400, 300))
            self.assertEqual(screen.x.title_of(win), "Screen probe")
            screen.wait_painted(win)
            self.assertEqual(screen.x.pixel(win, 5, 5), 0x204060)  # the scene's own colour, read back
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name="Press me"),
                                    "the probe's button")
            self.assertEqual(tree.name, "ScreenProbe")
            button = tree.find(role="push button", name="Press me")
            self.assertIn("Press", button.actions)
            self.assertIn("showing", button.states)
            x, y, w, h = button.extents
            self.assertTrue(w > 0 and h > 0, button.extents)
            self.assertTrue(button.do("Press"))
            screen.wait_tree(app, lambda t: t.find(role="label", name="Pressed 1"), "the press to count")
            shot = screen.screenshot("harness-probe")
            with open(shot, "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
            screen.close_window(win)
            self.assertEqual(app.wait_exit(), 0, app.output())
            self.assertEqual(screen.leftovers(), [])

    def test_tray_tooltip_menu_and_clicks(self):
        with a11y.Screen(1920, 1080) as screen:
            app = screen.launch(a11y.args.program)
            win = screen.wait_window(app)
            tray = screen.wait_tray(app)
            self.assertEqual(tray.tooltip(), "Probe · ready")
            menu = [(e.get("label"), e.get("enabled")) if not e.get("separator") else "-" for e in tray.menu()]
            self.assertEqual(menu, [("Probe status", False), "-", ("Show / Hide", True), ("Quit", True)])
            tray.click("Show / Hide")
            screen.wait_no_window(app)
            tray.activate()
            self.assertEqual(screen.wait_window(app), win)
            tray.click("Quit")
            self.assertEqual(app.wait_exit(), 0, app.output())
            screen.wait_no_tray(app)


if __name__ == "__main__":
    a11y.main(options=("program",))
