#!/usr/bin/python3
"""The open app as a screen reader's user meets it: past the wizard, the desktop window's shell shows
one pane at a time, the header button of the shown one checked, and only that pane is read."""

import unittest

import a11y
import harlix_live


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def shown_names(tree, role):
    return {n.name for n in tree.find_all(role=role, state="showing")}


class Dashboard(unittest.TestCase):
    def test_past_the_wizard_the_header_moves_the_pane(self):
        with a11y.Screen() as screen:
            app, _window, _tray = harlix_live.start(screen)
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Start"), "the wizard's first page")
            self.assertTrue(shown(tree, "push button", "Start").do("Press"))
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Skip"), "the wizard's skip button")
            self.assertTrue(shown(tree, "push button", "Skip").do("Press"))
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Settings")
                                    and shown(t, "push button", "Logs"), "the shell's header buttons")
            self.assertNotIn("Logs", shown_names(tree, "panel"), "a hidden pane is not read")
            self.assertNotIn("checked", shown(tree, "push button", "Logs").states)
            screen.screenshot("app-dashboard-connect")
            self.assertTrue(shown(tree, "push button", "Logs").do("Press"))
            tree = screen.wait_tree(app, lambda t: "Logs" in shown_names(t, "panel")
                                    and "checked" in shown(t, "push button", "Logs").states,
                                    "the logs pane, its header button checked")
            self.assertNotIn("Settings", shown_names(tree, "panel"))
            self.assertNotIn("checked", shown(tree, "push button", "Settings").states)
            screen.screenshot("app-dashboard-logs")
            # A second press goes back to the list.
            self.assertTrue(shown(tree, "push button", "Logs").do("Press"))
            screen.wait_tree(app, lambda t: "Logs" not in shown_names(t, "panel")
                             and "checked" not in shown(t, "push button", "Logs").states, "the list again")
            app.stop()


if __name__ == "__main__":
    a11y.main(options=("program",))
