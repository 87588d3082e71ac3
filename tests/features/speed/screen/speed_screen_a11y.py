#!/usr/bin/python3
"""The speed screen's orb over AT-SPI: a button named Start; pressed, the test starts and the
button is named Stop with the live rate in its description; pressed again, the test stops and it
is Start again. Screenshots at rest and under way are kept. The program is the C++ test's binary,
showing its hidden scene."""

import unittest

import a11y


def orb(tree):
    for node in tree.find_all(role="push button"):
        if node.name in ("Start", "Stop", "Test again"):
            return node
    return None


class SpeedRead(unittest.TestCase):
    def test_orb_starts_and_stops(self):
        with a11y.Screen(800, 1000) as screen:
            app = screen.launch(a11y.args.program, "--gtest_filter=SpeedOnScreen.DISABLED_Show",
                                "--gtest_also_run_disabled_tests")
            win = screen.wait_window(app)
            tree = screen.wait_tree(app, lambda t: orb(t) is not None, "the orb")
            start = orb(tree)
            self.assertEqual(start.name, "Start", tree.dump())
            self.assertIn("Press", start.actions)
            screen.wait_painted(win)
            screen.screenshot("speed-idle")

            self.assertTrue(start.do("Press"))
            tree = screen.wait_tree(app, lambda t: orb(t) is not None and orb(t).name == "Stop", "a test under way")
            running = orb(tree)
            self.assertIn("42.5 Mbps", running.description, tree.dump())
            screen.screenshot("speed-running")

            self.assertTrue(running.do("Press"))
            screen.wait_tree(app, lambda t: orb(t) is not None and orb(t).name == "Start", "the test stopped")
            screen.close_window(win)
            self.assertEqual(app.wait_exit(), 0, app.output())


if __name__ == "__main__":
    a11y.main(options=("program",))
