#!/usr/bin/python3
"""The dashboard as a screen reader's user meets it: harlix-inspect shell nav --view on a screen and
session of its own, read and pressed only through AT-SPI; where the user was left is what the
program prints when its window closes.

    shell_live.py --program HARLIX_INSPECT --home DIR [Case...]
"""

import json
import os
import unittest

import a11y


def folders():
    home = a11y.args.home
    return {"APPDATA": os.path.join(home, "roaming"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "xdg")}


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def bar_item(tree, name):
    """The bar's item of that name: the bar lies over the pages and is read after them, after any
    screen's own button of the same name (the connect orb reads "Connect" too)."""
    found = tree.find_all(role="push button", name=name, state="showing")
    return found[-1] if found else None


def shown_names(tree, role):
    return {n.name for n in tree.find_all(role=role, state="showing")}


def left_at(screen, app):
    screen.close_window(screen.wait_window(app))
    code = app.wait_exit()
    out = app.output()
    lines = [line for line in out.splitlines() if line.startswith("{")]
    return code, (json.loads(lines[-1]) if lines else None), out


class Dashboard(unittest.TestCase):
    def test_portrait_bar_moves_the_page_and_only_it_is_read(self):
        with a11y.Screen(1280, 1000) as screen:
            app = screen.launch(a11y.args.program, "shell", "nav", "--view", "--size", "420", "860", env=folders())
            tree = screen.wait_tree(app, lambda t: bar_item(t, "Settings")
                                    and bar_item(t, "Connect"), "the bar")
            self.assertIn("checked", bar_item(tree, "Connect").states, tree.dump())
            self.assertNotIn("checked", bar_item(tree, "Settings").states)
            self.assertNotIn("Settings", shown_names(tree, "panel"), "a hidden page is not read")
            self.assertTrue(bar_item(tree, "Settings").do("Press"))
            tree = screen.wait_tree(app, lambda t: "Settings" in shown_names(t, "panel")
                                    and "checked" in bar_item(t, "Settings").states,
                                    "the settings page, its bar item checked")
            self.assertNotIn("checked", bar_item(tree, "Connect").states)
            self.assertNotIn("Speed test", shown_names(tree, "panel"))
            screen.screenshot("dashboard-portrait-settings")
            code, left, out = left_at(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(left["tab"], "settings", out)

    def test_landscape_header_moves_the_pane_and_only_it_is_read(self):
        with a11y.Screen(1280, 1000) as screen:
            app = screen.launch(a11y.args.program, "shell", "nav", "--view", "--size", "1100", "700", env=folders())
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Settings")
                                    and shown(t, "push button", "Logs"), "the header buttons")
            self.assertNotIn("Logs", shown_names(tree, "panel"))
            self.assertTrue(shown(tree, "push button", "Logs").do("Press"))
            tree = screen.wait_tree(app, lambda t: "Logs" in shown_names(t, "panel")
                                    and "checked" in shown(t, "push button", "Logs").states,
                                    "the logs pane, its header button checked")
            self.assertNotIn("Settings", shown_names(tree, "panel"))
            self.assertNotIn("checked", shown(tree, "push button", "Settings").states)
            screen.screenshot("dashboard-landscape-logs")
            code, left, out = left_at(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(left["dest"], "logs", out)

    def test_an_empty_tv_opens_on_phone_pairing(self):
        with a11y.Screen(1920, 1080) as screen:
            app = screen.launch(a11y.args.program, "shell", "nav", "--view", "--tv", "--size", "1920", "1080",
                                env=folders())
            tree = screen.wait_tree(app, lambda t: shown(t, "heading", "Phone pairing")
                                    and shown(t, "label", "Connect with your phone"), "the pairing pane")
            self.assertNotIn("Logs", shown_names(tree, "push button"), "a TV has no logs button")
            screen.screenshot("dashboard-tv-pairing")
            code, left, out = left_at(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(left["dest"], "tv", out)


if __name__ == "__main__":
    a11y.main(options=("program", "home"))
