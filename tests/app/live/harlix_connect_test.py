#!/usr/bin/python3
"""Choosing a server in the open app as a screen reader's user does it: configurations added with
harlix-inspect, the app past the wizard, a row found by its name in the accessible tree and
pressed. The row then reads selected, the other one not, and once the app has ended its stored
settings hold the choice. In the desktop window and in the phone-shaped one, a screenshot of each.

    harlix_connect_test.py --program HARLIX --inspect HARLIX_INSPECT
"""

import json
import subprocess
import unittest

import a11y
import harlix_live

BERLIN = "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@edge-a.example.net:443?security=tls&type=tcp#Berlin"
PARIS = "trojan://secret@edge-b.example.net:443?sni=edge-b.example.net#Paris"


def row(tree, name):
    """The shown row of that name: a button in the desktop list, a list item in the portrait one."""
    for role in ("push button", "list item"):
        found = tree.find(role=role, name=name, state="showing")
        if found and found.extents:
            return found
    return None


class Connect(unittest.TestCase):
    def inspect(self, screen, *args, stdin=None):
        env = screen.env()
        env["QT_QPA_PLATFORM"] = "offscreen"
        done = subprocess.run([a11y.args.inspect, *args], env=env, input=stdin, capture_output=True, text=True,
                              timeout=a11y.DEADLINE)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def stored(self, screen):
        return json.loads(self.inspect(screen, "settings", "show"))["settings"]

    def choose(self, form):
        with a11y.Screen() as screen:
            for field, value in (("onboardingDone", "true"), ("language", '"en"'), ("windowForm", f'"{form}"')):
                self.inspect(screen, "settings", "set", field, value)
            self.inspect(screen, "imported", "import", stdin=f"{BERLIN}\n{PARIS}\n")
            self.assertEqual(self.stored(screen)["lastSelectedUri"], "")
            app, window, _tray = harlix_live.start(screen)
            if form == "landscape":
                # The desktop list opens on the subscriptions; the hand-added ones have a tab.
                tabs = screen.wait_tree(app, lambda t: t.find(role="push button", name="Configs", state="showing"),
                                        "the configurations tab")
                self.assertTrue(tabs.find(role="push button", name="Configs", state="showing").do("Press"))
            tree = screen.wait_tree(app, lambda t: row(t, "Berlin") and row(t, "Paris"), "both rows")
            screen.wait_painted(window)
            self.assertTrue(row(tree, "Paris").do("Press"))
            tree = screen.wait_tree(app, lambda t: row(t, "Paris") and "selected" in row(t, "Paris").states,
                                    "Paris read as selected")
            self.assertNotIn("selected", row(tree, "Berlin").states)
            screen.screenshot(f"app-connect-chosen-{form}")
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())
            settings = self.stored(screen)
            self.assertEqual(settings["lastSelectedUri"], PARIS)
            self.assertEqual(settings["lastSelectedGroup"], "imported")

    def test_a_row_pressed_in_the_desktop_list_is_the_stored_choice(self):
        self.choose("landscape")

    def test_a_row_pressed_in_the_portrait_list_is_the_stored_choice(self):
        self.choose("portrait")


if __name__ == "__main__":
    a11y.main(options=("program", "inspect"))
