#!/usr/bin/python3
"""The line note and the row's menu button over AT-SPI: an alert named by the note's text, a push
button named Manage that a screen reader can press. The program is the C++ test's binary, showing
its hidden scene."""

import unittest

import a11y

OFFLINE = "No internet on this device"


class Pieces(unittest.TestCase):
    def test_note_and_menu_button(self):
        with a11y.Screen(800, 600) as screen:
            app = screen.launch(a11y.args.program, "--gtest_filter=PiecesOnScreen.DISABLED_Show",
                                "--gtest_also_run_disabled_tests")
            win = screen.wait_window(app)
            tree = screen.wait_tree(app, lambda t: t.find(role="alert") and t.find(role="push button"),
                                    "the note and the menu button")
            alert = tree.find(role="alert")
            self.assertEqual(alert.name, OFFLINE, tree.dump())
            self.assertEqual(tree.find_all(name=OFFLINE), [alert], "the text is read once, as the alert")
            button = tree.find(role="push button", name="Manage")
            self.assertIsNotNone(button, tree.dump())
            self.assertIn("Press", button.actions)
            self.assertTrue(button.do("Press"))
            screen.wait_tree(app, lambda t: t.find(role="label", name="Pressed 1"), "the press to reach the button")
            screen.close_window(win)
            self.assertEqual(app.wait_exit(), 0, app.output())


if __name__ == "__main__":
    a11y.main(options=("program",))
