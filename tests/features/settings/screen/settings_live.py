#!/usr/bin/python3
"""The settings screen as a screen reader's user meets it: harlix-inspect settings-screen --view on a
screen and session of its own, read and pressed only through AT-SPI. What was stored is read back
with harlix-inspect settings show over the same folders; what the screen did is what the program
prints when its window closes (the store is read once the program has ended).

    settings_live.py --program HARLIX_INSPECT --home DIR [Case...]
"""

import json
import os
import subprocess
import unittest

import a11y

from gi.repository import Atspi

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "..", "..", "..", "..", "src", "core", "l10n", "main.json")
LANGUAGES = ("en", "fa", "ru", "zh", "de", "es")


def text(key, language="en"):
    with open(TEXTS, encoding="utf-8") as f:
        return json.load(f)[key][language]


def folders():
    home = a11y.args.home
    return {"APPDATA": os.path.join(home, "roaming"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "xdg")}


def stored(screen):
    """The settings on disk, as harlix-inspect settings show reads them in the app's folders."""
    env = screen.env()
    env.update(folders())
    out = subprocess.run([a11y.args.program, "settings", "show"], env=env, check=True, capture_output=True,
                         text=True, timeout=a11y.DEADLINE).stdout
    return json.loads(out)["settings"]


def view(screen, *args):
    return screen.launch(a11y.args.program, "settings-screen", "--view", *args, env=folders())


def left_with(screen, app):
    screen.close_window(screen.wait_window(app))
    code = app.wait_exit()
    out = app.output()
    lines = [line for line in out.splitlines() if line.startswith("{")]
    return code, (json.loads(lines[-1]) if lines else None), out


def row(result, key):
    return next((r for r in result["rows"] if r["row"] == key), None)


class Settings(unittest.TestCase):
    def test_rows_are_read_and_a_switch_is_stored(self):
        with a11y.Screen(1280, 1000) as screen:
            app = view(screen, "--language", "en")
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name="Theme")
                                    and t.find(role="check box", name="Mux"), "the theme row and the mux switch")
            self.assertEqual(tree.find(role="panel", name="Settings").role, "panel", tree.dump())
            theme = tree.find(role="push button", name="Theme")
            self.assertTrue(theme.description, "a row reads its value as its description")
            mux = tree.find(role="check box", name="Mux")
            self.assertEqual(mux.description, text("muxSub"))
            was = stored(screen)["enableMux"]
            self.assertEqual("checked" in mux.states, was, tree.dump())
            self.assertTrue(mux.do("Press"))
            screen.wait_tree(app, lambda t: ("checked" in t.find(role="check box", name="Mux").states) != was,
                             "the mux switch flipped")
            screen.screenshot("settings-mux-pressed")
            code, left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(row(left, "muxToggle")["checked"], not was, out)
            self.assertEqual(stored(screen)["enableMux"], not was)

    def test_a_wrong_custom_dns_is_read_out_and_nothing_is_stored(self):
        with a11y.Screen(1280, 1000) as screen:
            before = stored(screen)["tunnelDns"]
            app = view(screen, "--language", "en")
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name="Tunnel DNS"), "the DNS row")
            self.assertTrue(tree.find(role="push button", name="Tunnel DNS").do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="radio button", name="Custom"), "the DNS sheet")
            self.assertTrue(tree.find(role="radio button", name="Custom").do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name="Custom DNS")
                                    and t.find(role="push button", name="Save"), "the custom DNS dialog")
            field = tree.find(role="text", name="Custom DNS")
            self.assertTrue(Atspi.EditableText.set_text_contents(field.acc, "ftp://1.1.1.1"))
            self.assertTrue(tree.find(role="push button", name="Save").do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name="Custom DNS").description,
                                    "the refusal read as the field's description")
            self.assertEqual(tree.find(role="text", name="Custom DNS").description, text("dnsErrScheme"))
            screen.screenshot("settings-dns-refused")
            code, left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(stored(screen)["tunnelDns"], before)

    def test_portrait_reshapes_the_window(self):
        with a11y.Screen(1280, 1000) as screen:
            app = view(screen, "--language", "en", "--size", "1100x700")
            portrait = text("windowPortrait")
            tree = screen.wait_tree(app, lambda t: t.find(role="radio button", name=portrait), "the window forms")
            _x, _y, width, height = screen.geometry(screen.wait_window(app))
            self.assertEqual((width, height), (1100, 700))
            self.assertTrue(tree.find(role="radio button", name=portrait).do("Press"))
            a11y.poll(lambda: screen.geometry(screen.wait_window(app))[2:] == (360, 750), "the portrait window")
            screen.wait_tree(app, lambda t: "checked" in t.find(role="radio button", name=portrait).states,
                             "portrait checked")
            screen.screenshot("settings-portrait")
            code, left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertIn({"applyWindowForm": "portrait"}, left["events"], out)
            self.assertEqual(stored(screen)["windowForm"], "portrait")

    def test_each_language_reads_its_own_texts(self):
        for language in LANGUAGES:
            with self.subTest(language=language), a11y.Screen(1280, 1000) as screen:
                app = view(screen, "--language", language)
                title, theme = text("tabSettings", language), text("theme", language)
                tree = screen.wait_tree(app, lambda t: t.find(role="panel", name=title)
                                        and t.find(role="push button", name=theme), f"the {language} screen")
                self.assertTrue(tree.find(role="check box", name=text("muxToggle", language)), tree.dump())
                screen.wait_painted(screen.wait_window(app))
                screen.screenshot(f"settings-{language}")
                code, left, out = left_with(screen, app)
                self.assertEqual(code, 0, out)
                self.assertEqual(row(left, "theme")["title"], theme, out)


if __name__ == "__main__":
    a11y.main(options=("program", "home"))
