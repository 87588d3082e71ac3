#!/usr/bin/python3
"""Adding a server in the open app as a screen reader's user does it: the add face opened from the
connect screen, a link typed on the keyboard (xdotool), the verdict and preview read, Add pressed,
the new row found in the list. The desktop window shows the dialog, the phone-shaped one the bottom
sheet; each is shot in English and in Persian.

    harlix_add_test.py --program HARLIX --inspect HARLIX_INSPECT
"""

import os
import subprocess
import unittest

import a11y
import harlix_live

UUID = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
LINK = f"vless://{UUID}@edge-a.example.net:443?security=tls&type=tcp#Berlin"


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def centre(node):
    x, y, w, h = node.extents
    return x + w // 2, y + h // 2


class Add(unittest.TestCase):
    def text(self, screen, language, key):
        code, out = screen.run(a11y.args.inspect, "l10n", "--language", language, "t", key)
        self.assertEqual(code, 0, out)
        return out.strip()

    def open_app(self, screen, language, form):
        # Past the wizard, in the language and the window form asked for.
        for field, value in (("onboardingDone", "true"), ("language", f'"{language}"'),
                             ("windowForm", f'"{form}"')):
            code, out = screen.run(a11y.args.inspect, "settings", "set", field, value)
            self.assertEqual(code, 0, out)
        app, window, _tray = harlix_live.start(screen)
        return app, window

    def xdo(self, screen, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=screen.display), check=True)

    def type_into(self, screen, field, text):
        x, y = centre(field)
        self.xdo(screen, "mousemove", str(x), str(y), "click", "1")
        self.xdo(screen, "key", "ctrl+a")
        self.xdo(screen, "type", "--delay", "4", text)

    def add_face(self, screen, app, language, opener):
        """Presses the opener and returns the tree once the face's title and field are placed."""
        title = self.text(screen, language, "addSheetTitle")
        hint = self.text(screen, language, "addAnyHint")
        tree = screen.wait_tree(app, lambda t: shown(t, "push button", opener), f"the button {opener!r}")
        self.assertTrue(shown(tree, "push button", opener).do("Press"))
        return screen.wait_tree(app, lambda t: t.find(name=title, state="showing") and shown(t, "text", hint)
                                and shown(t, "text", hint).extents, "the add face and its field"), hint

    def fill(self, screen, app, language, opener, shot):
        tree, hint = self.add_face(screen, app, language, opener)
        screen.wait_painted(screen.wait_window(app))
        self.type_into(screen, shown(tree, "text", hint), LINK)
        return self.read_verdict(screen, app, language, shot)

    def read_verdict(self, screen, app, language, shot):
        # The sheet says how many configs it found; the dialog previews the one it found instead.
        ready = self.text(screen, language, "detectedOneConfig")
        tree = screen.wait_tree(app, lambda t: t.find(name=ready, state="showing") or any(
            "edge-a.example.net" in n.name for n in t.find_all(role="label", state="showing")),
                                "the verdict or the preview")
        screen.screenshot(shot)
        return tree

    def test_a_typed_link_becomes_a_row_of_the_desktop_list(self):
        with a11y.Screen() as screen:
            app, window = self.open_app(screen, "en", "landscape")
            tree = self.fill(screen, app, "en", "Add", "app-add-dialog")
            names = [n.name for n in tree.walk() if "showing" in n.states]
            self.assertTrue(any("VLESS" in n for n in names), tree.dump())
            self.assertFalse(any(UUID in n for n in names), "the link's id is not read out")
            # The dialog's own Add comes after the toolbar's in the tree.
            adds = tree.find_all(role="push button", name="Add", state="showing")
            self.assertGreaterEqual(len(adds), 2, tree.dump())
            self.assertTrue(adds[-1].do("Press"))
            tree = screen.wait_tree(app, lambda t: not t.find(name="Add a config or a subscription",
                                                               state="showing"), "the dialog closed")
            self.assertTrue(shown(tree, "push button", "Configs").do("Press"))
            tree = screen.wait_tree(app, lambda t: any("Berlin" in n.name for n in t.walk()
                                                       if "showing" in n.states and n.extents),
                                    "the new row in the configs tab")
            screen.screenshot("app-add-row")
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())

    def test_a_picture_picked_by_its_name_fills_the_field(self):
        with a11y.Screen() as screen:
            picture = os.path.join(screen.tmp, "code.png")
            subprocess.run(["qrencode", "-o", picture, "-s", "6", LINK], check=True)
            app, window = self.open_app(screen, "en", "landscape")
            tree, _hint = self.add_face(screen, app, "en", "Add")
            self.assertTrue(shown(tree, "push button", "QR from image…").do("Press"))
            # The picker is Qt's own file dialog, named by the button's text.
            tree = screen.wait_tree(app, lambda t: shown(t, "dialog", "QR from image…")
                                    and shown(t, "text", "File name:") and shown(t, "text", "File name:").extents,
                                    "the picker and its name field")
            self.type_into(screen, shown(tree, "text", "File name:"), picture)
            self.xdo(screen, "key", "Return")
            screen.wait_tree(app, lambda t: not shown(t, "dialog", "QR from image…"), "the picker closed")
            tree = self.read_verdict(screen, app, "en", "app-add-picked")
            field = tree.find(role="text", name=_hint, state="showing")
            self.assertIn("edge-a.example.net", self.text_of(field), tree.dump())
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())

    @staticmethod
    def text_of(node):
        from gi.repository import Atspi
        return Atspi.Text.get_text(node.acc, 0, Atspi.Text.get_character_count(node.acc))

    def test_the_faces_read_in_persian(self):
        cases = (("landscape", "add", "app-add-dialog-fa"), ("portrait", "addSubscription", "app-add-sheet-fa"))
        for form, opener_key, shot in cases:
            with self.subTest(form=form), a11y.Screen() as screen:
                app, window = self.open_app(screen, "fa", form)
                tree = self.fill(screen, app, "fa", self.text(screen, "fa", opener_key), shot)
                self.assertIsNotNone(tree.find(role="push button", name=self.text(screen, "fa", "add"),
                                               state="showing"), tree.dump())
                screen.close_window(window)
                self.assertEqual(app.wait_exit(), 0, app.output())

    def test_the_sheet_adds_on_a_phone_shaped_window(self):
        with a11y.Screen() as screen:
            app, window = self.open_app(screen, "en", "portrait")
            tree = self.fill(screen, app, "en", "Add subscription", "app-add-sheet")
            adds = tree.find_all(role="push button", name="Add", state="showing")
            self.assertTrue(adds, tree.dump())
            self.assertTrue(adds[-1].do("Press"))
            screen.wait_tree(app, lambda t: t.find(role="list item", name="Berlin", state="showing"),
                             "the new row on the connect screen")
            screen.screenshot("app-add-sheet-row")
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())


if __name__ == "__main__":
    a11y.main(options=("program", "inspect"))
