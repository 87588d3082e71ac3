#!/usr/bin/python3
"""The add dialog over AT-SPI, as a screen reader user works it: the dialog named by its title,
two links typed into its field on the keyboard (xdotool; Shift+Return between them, since Return
adds), the preview read, the group switch
turned off and on again through its action, a group name typed, Add pressed, the toast read;
then the stores hold both links in that group. Screenshots of the filled dialog and of the toast
are kept. The program is the C++ test's binary, showing its hidden scene."""

import os
import subprocess
import unittest

import a11y

TITLE = "Add a config or a subscription"
FIELD = "vless://…, a WireGuard .conf, or a subscription link"
UUID = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
LINKS = [f"vless://{UUID}@edge-a.example.net:443?security=tls&type=tcp#Berlin",
         f"vless://{UUID}@edge-b.example.net:443?security=tls&type=tcp#Paris"]


def centre(node):
    x, y, w, h = node.extents
    return x + w // 2, y + h // 2


def showing(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


class AddRead(unittest.TestCase):
    def xdo(self, screen, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=screen.display), check=True)

    def click_and_type(self, screen, node, *lines):
        x, y = centre(node)
        self.xdo(screen, "mousemove", str(x), str(y), "click", "1")
        self.xdo(screen, "key", "ctrl+a")
        for i, line in enumerate(lines):
            if i:
                self.xdo(screen, "key", "shift+Return")
            self.xdo(screen, "type", "--delay", "4", line)

    def test_typed_links_added_as_a_group(self):
        with a11y.Screen(1000, 800) as screen:
            app = screen.launch(a11y.args.program, "--gtest_filter=SheetOnScreen.DISABLED_Show",
                                "--gtest_also_run_disabled_tests")
            win = screen.wait_window(app)
            tree = screen.wait_tree(app, lambda t: showing(t, "dialog", TITLE) and showing(t, "text", FIELD)
                                    and showing(t, "text", FIELD).extents, "the add dialog and its field")
            add = showing(tree, "push button", "Add")
            self.assertIsNotNone(add, tree.dump())
            screen.wait_painted(win)

            self.click_and_type(screen, showing(tree, "text", FIELD), *LINKS)
            tree = screen.wait_tree(app, lambda t: showing(t, "check box", "Save as a group"),
                                    "two links read")
            names = [n.name for n in tree.walk() if "showing" in n.states]
            self.assertTrue(any(n.startswith("2 configs") for n in names), tree.dump())
            switch = showing(tree, "check box", "Save as a group")
            self.assertIn("checked", switch.states, tree.dump())
            self.assertIn("2 configs", switch.description)

            # A screen reader turns the switch off and on again through its action.
            action = "Toggle" if "Toggle" in switch.actions else "Press"
            self.assertTrue(switch.do(action))
            tree = screen.wait_tree(app, lambda t: "checked" not in showing(t, "check box", "Save as a group").states,
                                    "the switch off")
            self.assertIsNone(showing(tree, "text", "Group name"), "no group name without a group")
            self.assertTrue(showing(tree, "check box", "Save as a group").do(action))
            tree = screen.wait_tree(app, lambda t: showing(t, "text", "Group name")
                                    and showing(t, "text", "Group name").extents, "the switch on again")

            self.click_and_type(screen, showing(tree, "text", "Group name"), "Travel")
            tree = screen.wait_tree(app, lambda t: any(n.role == "text" and n.name == "Group name"
                                                       and "Travel" in self.text_of(n) for n in t.walk()),
                                    "the group name typed")
            screen.screenshot("add-dialog-filled")

            self.assertTrue(showing(tree, "push button", "Add").do("Press"))
            toast = "2 configs added to «Travel»"
            screen.wait_tree(app, lambda t: t.find(name=toast), "the toast")
            screen.screenshot("add-dialog-toast")
            a11y.poll(lambda: "sheet: closed" in app.output(), "the dialog closed")
            screen.close_window(win)
            self.assertEqual(app.wait_exit(), 0, app.output())
            out = app.output()
            self.assertIn("stored: Berlin @Travel", out)
            self.assertIn("stored: Paris @Travel", out)

    @staticmethod
    def text_of(node):
        from gi.repository import Atspi
        try:
            return Atspi.Text.get_text(node.acc, 0, Atspi.Text.get_character_count(node.acc))
        except Exception:  # not a text object
            return ""


if __name__ == "__main__":
    a11y.main(options=("program",))
