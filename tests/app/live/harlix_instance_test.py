#!/usr/bin/python3
"""One Harlix per user: a second launch brings the first one's window forward and ends, and
`Harlix --quit` ends the running one."""

import unittest

import a11y
import harlix_live


class Instance(unittest.TestCase):
    def test_second_launch_brings_the_window_forward(self):
        with a11y.Screen() as screen:
            first, window, tray = harlix_live.start(screen)
            harlix_live.wait_attached(tray)
            # Each time anew: the channel answers every second launch, not only the first.
            for round in ("first", "second"):
                with self.subTest(round):
                    tray.click("Show / Hide Harlix")
                    screen.wait_no_window(first)
                    code, output = screen.run(harlix_live.program())
                    self.assertEqual(code, 0, output)
                    self.assertEqual(screen.wait_window(first), window)
                    screen.wait_focus(window)
            self.assertEqual(screen.windows(first), [window], "a second window")
            first.stop()

    def test_quit_ends_the_running_one(self):
        with a11y.Screen() as screen:
            first, _window, tray = harlix_live.start(screen)
            harlix_live.wait_attached(tray)
            code, output = screen.run(harlix_live.program(), "--quit")
            self.assertEqual(code, 0, output)
            self.assertEqual(first.wait_exit(), 0, first.output())
            screen.wait_no_tray(first)
            self.assertEqual(screen.leftovers(), [])

    def test_quit_with_none_running(self):
        with a11y.Screen() as screen:
            code, output = screen.run(harlix_live.program(), "--quit")
            self.assertEqual(code, 1, output)
            self.assertIn("Harlix is not running", output)
            self.assertEqual(screen.leftovers(), [])


if __name__ == "__main__":
    a11y.main(options=("program",))
