#!/usr/bin/python3
"""The settings screen as a screen reader's user meets it: harlix-inspect settings-screen --view on a
screen and session of its own, read and pressed only through AT-SPI. What was stored is read back
with harlix-inspect settings show over the same folders; what the screen did is what the program
prints when its window closes (the store is read once the program has ended). A restore is pasted
from the screen's clipboard, which xclip serves.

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
# A window that holds the whole list, so that a screenshot shows the rows a case changes.
TALL, TALL_SCREEN = "420x2320", (1280, 2400)


def text(key, language="en"):
    with open(TEXTS, encoding="utf-8") as f:
        return json.load(f)[key][language]


def folders(home=None):
    home = home or a11y.args.home
    return {"APPDATA": os.path.join(home, "roaming"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "xdg")}


def store_file():
    """The app's data file, whose bytes show whether anything at all was written."""
    return os.path.join(folders()["APPDATA"], "com.harlix", "Harlix", "store.dat")


def store_bytes():
    with open(store_file(), "rb") as f:
        return f.read()


def inspect(screen, *args, home=None, stdin=None):
    """harlix-inspect over the app's folders (or another home's), while no app holds them."""
    env = screen.env()
    env.update(folders(home))
    return subprocess.run([a11y.args.program, *args], env=env, check=True, capture_output=True, text=True,
                          input=stdin, timeout=a11y.DEADLINE).stdout


def stored(screen):
    """The settings on disk, as harlix-inspect settings show reads them in the app's folders."""
    return json.loads(inspect(screen, "settings", "show"))["settings"]


def view(screen, *args):
    return screen.launch(a11y.args.program, "settings-screen", "--view", *args, env=folders())


def left_with(screen, app):
    screen.close_window(screen.wait_window(app))
    code = app.wait_exit()
    out = app.output()
    lines = [line for line in out.splitlines() if line.startswith("{")]
    return code, (json.loads(lines[-1]) if lines else None), out


def contents(node):
    """A text field's text, as a screen reader reads it; a multi-line field ends its lines with
    the paragraph separator of its document."""
    return Atspi.Text.get_text(node.acc, 0, Atspi.Text.get_character_count(node.acc)).replace("\u2029", "\n")


def dialog_button(tree, name):
    """The open dialog's button of that name: the last one, as the dialog lies over the list."""
    found = tree.find_all(role="push button", name=name)
    return found[-1] if found else None


def spoken(screen, app, name):
    """Whether a label of that name is on screen now (a toast), looked for without the snapshot's
    extents and actions: a toast is up for under two seconds."""
    def walk(acc, depth=0):
        if acc is None or depth > 64:
            return False
        if acc.getRoleName() == "label" and acc.name == name:
            return True
        return any(walk(c, depth + 1) for c in acc)
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        acc = desktop.getChildAtIndex(i)
        if acc is not None and acc.get_process_id() == app.pid:
            acc.clear_cache()
            return walk(acc)
    return False


def clipboard(screen, text):
    """Puts the text on the screen's clipboard with xclip, which serves it until it is stopped."""
    path = os.path.join(screen.tmp, f"clip-{len(screen.apps)}.txt")
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    clip = screen.launch("/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i", path)
    env = screen.env()
    a11y.poll(lambda: subprocess.run(["/usr/bin/xclip", "-o", "-selection", "clipboard"], env=env,
                                     capture_output=True, text=True, timeout=a11y.DEADLINE).stdout == text,
              "the text on the clipboard")
    return clip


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

    def test_dns_tunnel_resolvers_are_saved_read_after_a_restart_and_reset(self):
        with a11y.Screen(*TALL_SCREEN) as screen:
            builtin = stored(screen)["dnsTunnelResolvers"]
            self.assertEqual(builtin, "")
            title = text("dnsTunnelResolvers")
            app = view(screen, "--language", "en", "--size", TALL)
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name=title), "the resolvers row")
            self.assertEqual(tree.find(role="push button", name=title).description, text("dnsTunnelResolversDefault"))
            self.assertTrue(tree.find(role="push button", name=title).do("Press"))
            # The built-in list, one address a line.
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name=title)
                                    and len(contents(t.find(role="text", name=title)).split("\n")) == 16,
                                    "the resolver editor holding the built-in list")
            # Duplicates, commas and a name that is not an address are dropped.
            field = tree.find(role="text", name=title)
            self.assertTrue(Atspi.EditableText.set_text_contents(field.acc, "9.9.9.9\n1.1.1.1, 9.9.9.9\nnot-an-ip\n"))
            self.assertTrue(dialog_button(tree, text("save")).do("Press"))
            tree = screen.wait_tree(app, lambda t: not t.find(role="text", name=title)
                                    and t.find(role="push button", name=title).description
                                    == text("dnsTunnelResolversCount").replace("%s", "2"), "two resolvers read")
            screen.screenshot("settings-resolvers-saved")
            code, _left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            shown = json.loads(inspect(screen, "settings", "show"))
            self.assertEqual(shown["settings"]["dnsTunnelResolvers"].split(), ["9.9.9.9", "1.1.1.1"])
            # and the list DNS-tunnel configs use, once the settings are read at a start
            self.assertEqual(shown["statics"]["dnsTunnelResolvers"], ["9.9.9.9", "1.1.1.1"])

            app = view(screen, "--language", "en", "--size", TALL)
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name=title), "the resolvers row again")
            self.assertEqual(tree.find(role="push button", name=title).description,
                             text("dnsTunnelResolversCount").replace("%s", "2"), "kept across a restart")
            self.assertTrue(tree.find(role="push button", name=title).do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name=title)
                                    and contents(t.find(role="text", name=title)).split() == ["9.9.9.9", "1.1.1.1"],
                                    "the resolver editor holding the stored two")
            self.assertTrue(dialog_button(tree, text("dnsTunnelResolversReset")).do("Press"))
            screen.wait_tree(app, lambda t: not t.find(role="text", name=title)
                             and t.find(role="push button", name=title).description
                             == text("dnsTunnelResolversDefault"), "the built-in list read after a reset")
            code, _left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            shown = json.loads(inspect(screen, "settings", "show"))
            self.assertEqual(shown["settings"]["dnsTunnelResolvers"], "")
            self.assertTrue(shown["statics"]["dnsTunnelResolversBuiltIn"])

    def test_a_wrong_mtu_is_read_out_and_leaves_the_file_whole_and_a_right_one_is_stored(self):
        with a11y.Screen(*TALL_SCREEN) as screen:
            self.assertEqual(stored(screen)["mtu"], 0)
            title, refusal = text("mtuTitle"), text("mtuInvalid")
            app = view(screen, "--language", "en", "--size", TALL)
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name=title), "the MTU row")
            self.assertEqual(tree.find(role="push button", name=title).description, text("mtuAuto"))
            before = store_bytes()
            self.assertTrue(tree.find(role="push button", name=title).do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name=title), "the MTU dialog")
            for wrong in ("1279", "9001", "-1400", "14OO", "1400.5"):
                with self.subTest(wrong=wrong):
                    field = tree.find(role="text", name=title)
                    self.assertTrue(Atspi.EditableText.set_text_contents(field.acc, wrong))
                    tree = screen.wait_tree(app, lambda t: contents(t.find(role="text", name=title)) == wrong
                                            and not t.find(role="text", name=title).description,
                                            "the typed value, without the last refusal")
                    self.assertTrue(dialog_button(tree, text("save")).do("Press"))
                    tree = screen.wait_tree(app, lambda t: t.find(role="text", name=title).description == refusal,
                                            "the refusal read as the field's description")
                    self.assertEqual(store_bytes(), before)
            screen.screenshot("settings-mtu-refused")
            self.assertTrue(dialog_button(tree, text("cancel")).do("Press"))
            screen.wait_tree(app, lambda t: not t.find(role="text", name=title), "the dialog closed")
            code, _left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(store_bytes(), before, "nothing written, byte for byte")

            app = view(screen, "--language", "en", "--size", TALL)
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name=title), "the MTU row again")
            self.assertTrue(tree.find(role="push button", name=title).do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name=title), "the MTU dialog again")
            self.assertEqual(contents(tree.find(role="text", name=title)), "", "automatic starts empty")
            self.assertTrue(Atspi.EditableText.set_text_contents(tree.find(role="text", name=title).acc, " 1400 "))
            tree = screen.wait_tree(app, lambda t: contents(t.find(role="text", name=title)) == " 1400 ",
                                    "the typed value")
            self.assertTrue(dialog_button(tree, text("save")).do("Press"))
            screen.wait_tree(app, lambda t: not t.find(role="text", name=title)
                             and t.find(role="push button", name=title).description == "1400", "1400 read")
            code, _left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(stored(screen)["mtu"], 1400)

    def test_a_pasted_backup_is_restored_and_a_broken_one_changes_nothing(self):
        with a11y.Screen(*TALL_SCREEN) as screen:
            # The backup comes from another installation with configs and settings of its own.
            elsewhere = os.path.join(a11y.args.home, "elsewhere")
            links = ["vless://1b671a64-40d5-491e-99b0-da01ff1f3341@a.example:443?security=tls#One",
                     "trojan://secret@b.example:443#Two"]
            inspect(screen, "imported", "import", home=elsewhere, stdin="\n".join(links) + "\n")
            for field, value in (("mtu", "1420"), ("enableMux", "true"), ("tunStack", '"mixed"')):
                inspect(screen, "settings", "set", field, value, home=elsewhere)
            backup = inspect(screen, "backup", "export", home=elsewhere).strip()
            self.assertEqual(json.loads(backup)["settings"]["mtu"], 1420)
            here = stored(screen)
            self.assertEqual((here["mtu"], here["enableMux"], here["tunStack"]), (0, False, "gvisor"))
            before = store_bytes()
            title = text("restoreTitle")
            app = view(screen, "--language", "en", "--size", TALL)
            screen.wait_tree(app, lambda t: t.find(role="push button", name=title), "the restore row")

            def restore(pasted, reply, picture=None):
                clip = clipboard(screen, pasted)
                tree = screen.wait_tree(app, lambda t: t.find(role="push button", name=title), "the restore row")
                self.assertTrue(tree.find(role="push button", name=title).do("Press"))
                tree = screen.wait_tree(app, lambda t: t.find(role="text", name=title), "the restore dialog")
                self.assertTrue(Atspi.EditableText.paste_text(tree.find(role="text", name=title).acc, 0))
                tree = screen.wait_tree(app, lambda t: contents(t.find(role="text", name=title)) == pasted,
                                        "the pasted text in the field")
                self.assertTrue(dialog_button(tree, title).do("Press"))
                a11y.poll(lambda: spoken(screen, app, reply), f"the toast {reply!r}")
                if picture:
                    screen.screenshot(picture)
                clip.stop()
                # The next toast must not be mistaken for this one.
                a11y.poll(lambda: not spoken(screen, app, reply), "the toast to go")

            refused = text("backupInvalid")
            for name, pasted in (("truncated", backup[: len(backup) // 2]),
                                 ("foreign", '{"app": "elsewhere", "profiles": [], "theme": "dark"}'),
                                 ("foreign settings", '{"app": "quindle", "settings": {"colour": "red"}}'),
                                 ("wrongly typed", '{"app": "quindle", "settings": {"mtu": "big"}}')):
                with self.subTest(name):
                    restore(pasted, refused, "settings-restore-refused" if name == "truncated" else None)
                    self.assertEqual(store_bytes(), before, "nothing written, byte for byte")

            restore(backup, text("restoreDone").replace("%s", "2", 1).replace("%s", "0"), "settings-restore-done")
            screen.wait_tree(app, lambda t: t.find(role="push button", name=text("mtuTitle")).description == "1420"
                             and "checked" in t.find(role="check box", name=text("muxToggle")).states
                             and t.find(role="push button", name=text("tunStack")).description
                             == text("stackMixed"), "the restored settings read on the screen")
            screen.screenshot("settings-restored")
            code, _left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertNotIn("secret@", out, "the pasted text is never logged")
            here = stored(screen)
            self.assertEqual((here["mtu"], here["enableMux"], here["tunStack"]), (1420, True, "mixed"))
            imported = json.loads(inspect(screen, "imported", "list"))["items"]
            self.assertEqual([i["uri"] for i in imported], links)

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
