#!/usr/bin/python3
"""The portrait connect screen as a screen reader's user meets it: the app in its phone-shaped
window over hand-added configurations (one import group and one left ungrouped), on a screen and
session of its own, read and pressed only through AT-SPI (a selection is started by a held press,
which xdotool gives); the engine is the stand-in, whose pings to a closed local port are refused.
Each case starts from a fresh data folder; every wait polls against the harness's deadline.

    portrait_live.py --program HARLIX --inspect HARLIX_INSPECT --standin SINGBOX_STANDIN [Case...]
"""

import json
import os
import subprocess
import unittest

import a11y

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "..", "..", "..", "..", "src", "core", "l10n", "main.json")
# Every outside address of the built-in values on a closed local port.
BUILTIN = os.path.join(HERE, "..", "..", "..", "app", "live", "offline_builtin.json")
UUID = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
# Loopback but not a placeholder host (those are information lines, which are not pinged).
BERLIN = f"vless://{UUID}@127.0.0.2:9?security=none#Berlin"
PARIS = "trojan://pw@127.0.0.2:9#Paris"
ADDED = "2027-01-01T10:00:00.000"
IMPORTED = {
    "items": [{"id": "berlin", "remark": "Berlin", "uri": BERLIN, "addedAt": ADDED, "groupId": "work"},
              {"id": "paris", "remark": "Paris", "uri": PARIS, "addedAt": ADDED, "groupId": ""}],
    "groups": [{"id": "work", "name": "Work", "createdAt": ADDED}],
}


def text(key, language="en"):
    with open(TEXTS, encoding="utf-8") as f:
        return json.load(f)[key][language]


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def labels(tree):
    return [n.name for n in tree.find_all(role="label", state="showing")]


def row_pings(tree):
    """The pings the rows offer a reader (the selection bar has one of its own)."""
    return [p for row in tree.find_all(role="list item", state="showing") for p in row.walk()
            if p.role == "push button" and p.name == text("ping") and "showing" in p.states]


def settled(tree):
    """The start's sweep over (a row being measured offers no ping, and takes none) and the hero
    grown by the chosen server's line: the strip, and the rows, moved below it."""
    named = shown(tree, "label", "Berlin")
    chip = shown(tree, "push button", "Add")
    return named and chip and named.extents and chip.extents and \
        named.extents[1] + named.extents[3] <= chip.extents[1] and len(row_pings(tree)) == 2


class Portrait(unittest.TestCase):
    def inspect(self, screen, *args):
        env = screen.env()
        env["QT_QPA_PLATFORM"] = "offscreen"
        return subprocess.run([a11y.args.inspect, *args], env=env, check=True, capture_output=True, text=True,
                              timeout=a11y.DEADLINE).stdout

    def open_app(self, screen, language="en"):
        """The app past the wizard in the portrait form over the hand-added configurations, its
        tree once the rows are read."""
        for field, value in (("onboardingDone", "true"), ("language", f'"{language}"'), ("windowForm", '"portrait"')):
            self.inspect(screen, "settings", "set", field, value)
        self.inspect(screen, "store", "set", "tolmar_imported_configs", json.dumps(IMPORTED))
        app = screen.launch(a11y.args.program, env={"TOLMAR_SINGBOX": a11y.args.standin, "HARLIX_BUILTIN": BUILTIN})
        window = screen.wait_window(app)
        tree = screen.wait_tree(app, lambda t: shown(t, "list item", "Berlin") and shown(t, "list item", "Paris"),
                                "the rows of both sections")
        screen.wait_painted(window)
        return app, window, tree

    def close(self, screen, app, window):
        screen.close_window(window)
        self.assertEqual(app.wait_exit(), 0, app.output())

    def test_import_group_headers_read_as_open_buttons_and_fold_their_rows(self):
        with a11y.Screen(720, 1500) as screen:
            app, window, tree = self.open_app(screen)
            for name in ("Work", text("ungrouped")):
                header = shown(tree, "push button", name)
                self.assertIsNotNone(header, tree.dump())
                self.assertIn("checked", header.states, f"{name} reads as open")
            screen.screenshot("connect-portrait-import-groups")
            self.assertTrue(shown(tree, "push button", "Work").do("Press"))
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Work")
                                    and "checked" not in shown(t, "push button", "Work").states
                                    and not shown(t, "list item", "Berlin"), "the Work section folded")
            self.assertIsNotNone(shown(tree, "list item", "Paris"), "the other section stays open")
            self.assertTrue(shown(tree, "push button", "Work").do("Press"))
            screen.wait_tree(app, lambda t: shown(t, "list item", "Berlin"), "the Work section open again")
            self.close(screen, app, window)

    def test_a_row_the_finger_can_pull_offers_a_reader_its_ping(self):
        with a11y.Screen(720, 1500) as screen:
            app, window, tree = self.open_app(screen)
            tree = screen.wait_tree(app, settled, "both rows' pings and the rows below the grown hero")
            # One page alone: its rows are pulled to ping, and the mark behind them is not drawn.
            row = shown(tree, "list item", "Berlin")
            pings = [n for n in row.walk() if n.role == "push button" and n.name == text("ping")
                     and "showing" in n.states]
            self.assertEqual(len(pings), 1, row.dump())
            self.assertTrue(pings[0].do("Press"))
            refused = text("pingFailedCause").replace("%s", text("pingCauseRefused"))
            screen.wait_tree(app, lambda t: refused in labels(t), f"the toast {refused!r}")
            screen.screenshot("connect-portrait-reader-ping")
            self.close(screen, app, window)

    def test_the_status_line_rolls_to_the_next_state_and_reads_once(self):
        with a11y.Screen(720, 1500) as screen:
            app, window, tree = self.open_app(screen)
            ready = text("statusReady")

            def status(t):
                """The lines read in the status block, the one that names the chosen server."""
                for block in t.walk():
                    if any(c.role == "label" and c.name == "Berlin" and "showing" in c.states for c in block.children):
                        return [c.name for c in block.children if c.role == "label" and "showing" in c.states
                                and c.name != "Berlin"]
                return None
            # The orb connects the chosen server, which the line under the status names.
            tree = screen.wait_tree(app, lambda t: status(t) == [ready], "the chosen server under the status")
            self.assertTrue(shown(tree, "push button", text("connect")).do("Press"))
            # Whatever the attempt comes to here (a tunnel needs the administrator's rights), each
            # new line rolls into the old one's place and the leaving one is no reader's: one
            # status is read. The attempt is over before the window closes.
            settling = (ready, text("statusConnecting"), "")
            tree = screen.wait_tree(app, lambda t: status(t) and len(status(t)) == 1 and status(t)[0] not in settling,
                                    f"the attempt's end in place of {ready!r}")
            screen.screenshot("connect-portrait-status-rolled")
            off = shown(tree, "push button", text("disconnect"))
            if off:
                self.assertTrue(off.do("Press"))
                screen.wait_tree(app, lambda t: status(t) == [ready], f"{ready!r} back after the disconnect")
            self.close(screen, app, window)

    def test_a_long_press_starts_a_selection_that_opens_the_tick_marks_and_takes_the_pings(self):
        with a11y.Screen(720, 1500) as screen:
            app, window, tree = self.open_app(screen)
            screen.wait_tree(app, settled, "both rows' pings and the rows below the grown hero")
            env = dict(os.environ, DISPLAY=screen.display)

            def hold_on_paris():
                """Held on the row until the selection has started: while selecting, a press picks
                rows, so no row offers its ping."""
                x, y, w, h = shown(screen.tree(app), "list item", "Paris").extents
                subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "mousedown", "1"],
                               env=env, check=True)
                try:
                    return screen.wait_tree(app, lambda t: not row_pings(t), "the rows' pings gone")
                finally:
                    subprocess.run(["xdotool", "mouseup", "1"], env=env, check=True)
            tree = hold_on_paris()
            # The pressed row is the selection's first (a chosen server reads selected too).
            tree = screen.wait_tree(app, lambda t: shown(t, "list item", "Paris")
                                    and "selected" in shown(t, "list item", "Paris").states, "Paris selected")
            screen.screenshot("connect-portrait-selection-marks")
            self.close(screen, app, window)

    def test_in_persian_the_screen_reads_right_to_left_open_and_folded(self):
        with a11y.Screen(720, 1500) as screen:
            app, window, tree = self.open_app(screen, "fa")
            for name in ("Work", text("ungrouped", "fa")):
                self.assertIsNotNone(shown(tree, "push button", name), tree.dump())
            screen.screenshot("connect-portrait-fa-open")
            # A drag up the rows folds the header.
            env = dict(os.environ, DISPLAY=screen.display)
            x, y, w, h = shown(tree, "list item", "Paris").extents
            steps = [str(v) for i in range(1, 31) for v in ("mousemove", str(x + w // 2), str(y + h // 2 - 12 * i),
                                                            "sleep", "0.02")]
            subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "mousedown", "1",
                            *steps, "sleep", "0.4", "mouseup", "1"], env=env, check=True)
            screen.wait_tree(app, lambda t: shown(t, "list item", "Paris")
                             and shown(t, "list item", "Paris").extents[1] < y - 100, "the rows moved up")
            screen.screenshot("connect-portrait-fa-folded")
            self.close(screen, app, window)


if __name__ == "__main__":
    a11y.main(options=("program", "inspect", "standin"))
