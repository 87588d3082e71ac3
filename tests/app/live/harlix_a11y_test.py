#!/usr/bin/python3
"""What a screen reader reads of Harlix: every control has a role and a name, and a press
through AT-SPI does what a click does."""

import unittest

import a11y
import harlix_live

# Roles a user acts on; each must say what it is for.
CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box", "text", "entry",
                 "password text", "slider", "spin button", "link", "menu item", "page tab", "list item",
                 "switch", "scroll bar"}


def shown_controls(tree):
    return [n for n in tree.walk() if "showing" in n.states and (n.role in CONTROL_ROLES or n.actions)]


class ScreenReader(unittest.TestCase):
    def test_every_control_has_a_role_and_a_name(self):
        with a11y.Screen() as screen:
            app, _window, _tray = harlix_live.start(screen)
            # A new object's place on screen comes a moment after the object itself.
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", state="showing")
                                    and all(n.extents for n in shown_controls(t)),
                                    "the first screen's controls, placed")
            self.assertEqual(tree.name, "Harlix")
            frame = tree.find(role="frame")
            self.assertIsNotNone(frame, tree.dump())
            self.assertEqual(frame.name, "Harlix")
            shown = [n for n in tree.walk() if "showing" in n.states]
            controls = shown_controls(tree)
            self.assertTrue(controls, tree.dump())
            unnamed = [n for n in controls if not n.name.strip()]
            self.assertEqual(unnamed, [], tree.dump())
            unknown = [n for n in shown if n.role in ("unknown", "invalid")]
            self.assertEqual(unknown, [], tree.dump())
            for n in controls:
                x, y, w, h = n.extents
                self.assertTrue(w > 0 and h > 0, f"{n!r} has no size on screen")
            screen.screenshot("first-screen")
            app.stop()

    def test_the_wizard_moves_on_when_its_button_is_pressed(self):
        with a11y.Screen() as screen:
            app, _window, _tray = harlix_live.start(screen)
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name="Start", state="showing"),
                                    "the wizard's first page")
            button = tree.find(role="push button", name="Start", state="showing")
            self.assertIn("Press", button.actions)
            before = {(n.role, n.name) for n in tree.walk() if "showing" in n.states}
            self.assertTrue(button.do("Press"))
            screen.wait_tree(app, lambda t: {(n.role, n.name) for n in t.walk() if "showing" in n.states} != before,
                             "the wizard's next page")
            app.stop()

if __name__ == "__main__":
    a11y.main(options=("program",))
