#!/usr/bin/python3
"""The editor sheet as a screen reader reads and drives it, through `harlix-inspect editor show`
on Xvfb: every control has its role and name, a field is edited and Save pressed through
AT-SPI, and the link Save handed over is what the program prints."""

import json
import os
import unittest

import a11y

VLESS = ("vless://5c4f2c47-2d7c-4b3e-9a51-7d1c6c3e2a10@v.example.com:443?encryption=none&security=tls"
         "&sni=v.example.com#Work")
OUTBOUND = '{"type":"vless","server":"o.example.com","server_port":443}'

CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "text", "entry",
                 "password text", "page tab"}
TEXT_ROLES = ("text", "entry")


def showing(tree):
    return [n for n in tree.walk() if "showing" in n.states]


def controls(tree):
    return [n for n in showing(tree) if n.role in CONTROL_ROLES]


def named(tree, role, name):
    roles = TEXT_ROLES if role == "text" else (role,)
    for n in showing(tree):
        if n.role in roles and n.name == name:
            return n
    return None


def set_text(node, text):
    from gi.repository import Atspi
    return Atspi.EditableText.set_text_contents(node.acc, text)


class EditorSheetReader(unittest.TestCase):
    def open_sheet(self, screen, text, *args):
        path = os.path.join(screen.tmp, "input.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return screen.launch("/bin/sh", "-c", 'f=$1; shift; exec "$@" < "$f"', "sh", path,
                             a11y.args.program, "editor", "show", *args)

    def saved(self, app):
        self.assertEqual(app.wait_exit(), 0, app.output())
        lines = [l for l in app.output().splitlines() if l.startswith("{")]
        self.assertTrue(lines, app.output())
        return json.loads(lines[-1])["saved"]

    def test_every_control_has_a_role_and_a_name(self):
        with a11y.Screen(900, 1000) as screen:
            app = self.open_sheet(screen, VLESS, "--remark", "Stored")
            tree = screen.wait_tree(app, lambda t: named(t, "push button", "Save")
                                    and all(n.extents for n in controls(t)), "the sheet's controls, placed")
            for role, name in [("page tab", "Link"), ("page tab", "Form"), ("page tab", "JSON"),
                               ("push button", "Save"), ("push button", "Cancel"), ("push button", "Close"),
                               ("push button", "Copy"), ("push button", "Show QR")]:
                self.assertIsNotNone(named(tree, role, name), f"{role} {name!r}\n{tree.dump()}")
            unnamed = [n for n in controls(tree) if not n.name.strip()]
            self.assertEqual(unnamed, [], tree.dump())
            self.assertEqual([n for n in showing(tree) if n.role in ("unknown", "invalid")], [], tree.dump())
            screen.screenshot("editor-sheet-form")

            self.assertTrue(named(tree, "page tab", "Link").do("Press"))
            tree = screen.wait_tree(app, lambda t: named(t, "text", "Name"), "the Link tab's fields")
            self.assertIsNotNone(named(tree, "text", "Config link"), tree.dump())
            self.assertIsNotNone(named(tree, "push button", "Re-parse"), tree.dump())
            screen.screenshot("editor-sheet-link")

            self.assertTrue(named(tree, "page tab", "JSON").do("Press"))
            tree = screen.wait_tree(app, lambda t: named(t, "push button", "Apply"), "the JSON tab's controls")
            for role, name in [("radio button", "Config"), ("radio button", "sing-box"),
                               ("push button", "Revert"), ("text", "JSON")]:
                self.assertIsNotNone(named(tree, role, name), f"{role} {name!r}\n{tree.dump()}")
            screen.screenshot("editor-sheet-json")

            self.assertTrue(named(tree, "push button", "Cancel").do("Press"))
            self.assertIsNone(self.saved(app))

    def test_a_name_edited_and_saved(self):
        with a11y.Screen(900, 1000) as screen:
            app = self.open_sheet(screen, VLESS)
            tree = screen.wait_tree(app, lambda t: named(t, "page tab", "Link"), "the sheet's tabs")
            self.assertTrue(named(tree, "page tab", "Link").do("Press"))
            tree = screen.wait_tree(app, lambda t: named(t, "text", "Name"), "the name field")
            self.assertTrue(set_text(named(tree, "text", "Name"), "Home office"))
            screen.wait_tree(app, lambda t: any("#Home%20office" in n.name for n in showing(t)),
                             "the preview bar with the new name")
            tree = screen.tree(app)
            self.assertTrue(named(tree, "push button", "Save").do("Press"))
            saved = self.saved(app)
            self.assertEqual(saved["remark"], "Home office")
            self.assertTrue(saved["link"].endswith("#Home%20office"), saved)

    def test_the_raw_notice_and_its_save(self):
        with a11y.Screen(900, 1000) as screen:
            app = self.open_sheet(screen, OUTBOUND, "--remark", "Raw")
            tree = screen.wait_tree(app, lambda t: named(t, "page tab", "Form"), "the sheet's tabs")
            self.assertTrue(named(tree, "page tab", "Form").do("Press"))
            tree = screen.wait_tree(app, lambda t: named(t, "push button", "Start a blank config"), "the raw notice")
            self.assertIsNotNone(named(tree, "push button", "JSON"), tree.dump())
            screen.screenshot("editor-sheet-raw")
            self.assertTrue(named(tree, "push button", "Save").do("Press"))
            # Leaving the JSON tab applied the object: it goes back re-indented.
            self.assertEqual(self.saved(app), {"link": json.dumps(json.loads(OUTBOUND), indent=2), "remark": "Raw"})


if __name__ == "__main__":
    a11y.main(options=("program",))
