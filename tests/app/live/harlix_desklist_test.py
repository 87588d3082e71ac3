#!/usr/bin/python3
"""The desktop list as its user meets it, over configurations imported before the start: the
Configs tab read and pressed, a row clicked and walked with the arrows, keys typed from a row into
the search, and Escape bringing every row and the focus back."""

import os
import subprocess
import unittest

import a11y
import harlix_live

NAMES = ["Alpha", "Beta", "Gamma", "Delta"]


def link(i, name):
    return f"vless://11111111-2222-3333-4444-555555555555@192.0.2.{i}:443?encryption=none#{name}"


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def xdotool(screen, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=screen.display), check=True, timeout=20)


def focused_row(tree):
    for n in tree.find_all(role="push button", state="focused"):
        if n.name in NAMES:
            return n.name
    return None


class DeskList(unittest.TestCase):
    def test_search_and_arrows(self):
        with a11y.Screen() as screen:
            text = "\n".join(link(i + 1, n) for i, n in enumerate(NAMES)) + "\n"
            subprocess.run([a11y.args.inspect, "imported", "import"], input=text.encode(), env=screen.env(),
                           check=True, timeout=60, stdout=subprocess.DEVNULL)
            app, _window, _tray = harlix_live.start(screen)
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Start"), "the wizard's first page")
            self.assertTrue(shown(tree, "push button", "Start").do("Press"))
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Skip"), "the wizard's skip button")
            self.assertTrue(shown(tree, "push button", "Skip").do("Press"))
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Configs"), "the list's Configs tab")
            self.assertTrue(shown(tree, "push button", "Configs").do("Press"))
            tree = screen.wait_tree(app, lambda t: all(shown(t, "push button", n) for n in NAMES),
                                    "the imported rows, read by their names")
            self.assertTrue(shown(tree, "push button", "Sort by ping"), "the sort toggle read by its tooltip")
            self.assertTrue(shown(tree, "push button", "Refresh"), "the refresh button read by its tooltip")
            screen.screenshot("desklist-configs")

            x, y, w, h = shown(tree, "push button", "Alpha").extents
            xdotool(screen, "mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
            screen.wait_tree(app, lambda t: focused_row(t) == "Alpha", "the clicked row focused")
            xdotool(screen, "key", "Down")
            screen.wait_tree(app, lambda t: focused_row(t) == "Beta", "Down on the next row")
            xdotool(screen, "key", "End")
            screen.wait_tree(app, lambda t: focused_row(t) == "Delta", "End on the last row")
            xdotool(screen, "key", "Home", "Down")

            # Typed on a row, the keys go to the search field: only Gamma has an m.
            xdotool(screen, "type", "mm")
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Gamma")
                                    and not shown(t, "push button", "Alpha"), "the search narrowed to Gamma")
            screen.screenshot("desklist-search")
            xdotool(screen, "key", "Escape")
            tree = screen.wait_tree(app, lambda t: all(shown(t, "push button", n) for n in NAMES)
                                    and focused_row(t) == "Beta", "every row back, the focus on Beta")
            app.stop()


if __name__ == "__main__":
    a11y.main(options=("program", "inspect"))
