#!/usr/bin/python3
"""The logs screen as a screen reader's user meets it: harlix-inspect logs-screen --view on a screen
and session of its own over a fed log, read and pressed only through AT-SPI; the clipboard read
with xclip; what the screen did is what the program
prints when its window closes.

    logs_live.py --program HARLIX_INSPECT --home DIR [Case...]
"""

import json
import os
import subprocess
import unittest

import a11y

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "..", "..", "..", "..", "src", "core", "l10n", "main.json")

UUID = "6f1c2a9e-2b7d-4c1e-9a0f-3d5e7b9c1a2f"
FEED = [
    {"op": "app", "level": "info", "text": "starting the tunnel"},
    {"op": "app", "level": "warn", "text": "login refused password=hunter2"},
    {"op": "core", "line": f"outbound vless {UUID} dialed"},
    {"op": "core", "line": "<b>x</b> plain text"},
]


def text(key):
    with open(TEXTS, encoding="utf-8") as f:
        return json.load(f)[key]["en"]


def folders():
    home = a11y.args.home
    return {"APPDATA": os.path.join(home, "roaming"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "xdg"), "HOME": home}


def view(screen):
    feed = os.path.join(a11y.args.home, "feed.jsonl")
    with open(feed, "w", encoding="utf-8") as f:
        f.write("\n".join(json.dumps(line) for line in FEED) + "\n")
    return screen.launch(a11y.args.program, "logs-screen", "--view", "--feed", feed, "--language", "en", "--size",
                         "1100x700", env=folders())


def lines(tree):
    return [n.name for n in tree.find_all(role="label") if "dialed" in n.name or "tunnel" in n.name
            or "refused" in n.name or "plain text" in n.name]


def left_with(screen, app):
    screen.close_window(screen.wait_window(app))
    code = app.wait_exit()
    out = app.output()
    found = [line for line in out.splitlines() if line.startswith("{")]
    return code, (json.loads(found[-1]) if found else None), out


class Logs(unittest.TestCase):
    def assert_clean(self, texts):
        joined = "\n".join(texts)
        self.assertNotIn("hunter2", joined)
        self.assertNotIn(UUID, joined)
        self.assertIn("password=***", joined)
        self.assertIn("<uuid>", joined)
        self.assertIn("<b>x</b> plain text", joined)

    def test_lines_are_read_copied_paused_and_cleared(self):
        with a11y.Screen(1280, 1000) as screen:
            app = view(screen)
            tree = screen.wait_tree(app, lambda t: len(lines(t)) == 4, "the four fed lines")
            read = lines(tree)
            self.assert_clean(read)
            self.assertIn("dialed", read[-2], "the newest lines are last")
            copy = tree.find(role="push button", name=text("logsCopy"))
            self.assertTrue(copy.do("Press"))
            clip = a11y.poll(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard", "-display",
                                                     screen.display], capture_output=True, text=True,
                                                    timeout=a11y.DEADLINE).stdout, "the copied log")
            self.assert_clean(clip.splitlines())
            self.assertTrue(tree.find(role="push button", name=text("logsPause")).do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name=text("logsFollow")),
                                    "pause turned into follow")
            screen.screenshot("logs-paused")
            self.assertTrue(tree.find(role="push button", name=text("logsClear")).do("Press"))
            screen.wait_tree(app, lambda t: not lines(t) and t.find(role="label", name=text("logsEmpty")),
                             "the cleared log's empty text")
            code, left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)
            self.assertEqual(left["count"], 0, out)
            self.assertTrue(any("clipboard" in e for e in left["events"]), out)
            self.assertIn({"toast": "logsCopied", "text": text("logsCopied")}, left["events"], out)

    def test_saved_to_the_file_named_in_qts_dialog(self):
        with a11y.Screen(1280, 1000) as screen:
            app = view(screen)
            tree = screen.wait_tree(app, lambda t: len(lines(t)) == 4, "the four fed lines")
            self.assertTrue(tree.find(role="push button", name=text("logsSave")).do("Press"))
            tree = screen.wait_tree(app, lambda t: t.find(role="text", name="File name:", state="showing")
                                    and t.find(role="text", name="File name:", state="showing").extents,
                                    "the save dialog's name field")
            target = os.path.join(a11y.args.home, "saved-log.txt")
            x, y, w, h = tree.find(role="text", name="File name:", state="showing").extents
            env = dict(os.environ, DISPLAY=screen.display)
            for args in (["mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], ["key", "ctrl+a"],
                         ["type", "--delay", "4", target], ["key", "Return"]):
                subprocess.run(["xdotool", *args], env=env, check=True)
            a11y.poll(lambda: os.path.exists(target) and os.path.getsize(target) > 0, "the saved file")
            with open(target, encoding="utf-8") as f:
                saved = f.read().splitlines()
            self.assertEqual(len([s for s in saved if s.strip()]), 4, saved)
            self.assert_clean(saved)
            code, _left, out = left_with(screen, app)
            self.assertEqual(code, 0, out)


if __name__ == "__main__":
    a11y.main(options=("program", "home"))
