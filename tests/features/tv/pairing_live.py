#!/usr/bin/python3
"""One side of pairing as a screen reader's user meets it: harlix-inspect tv show on a screen and
session of its own, read and pressed through AT-SPI. The two sides hand each other only what a
user would: the code the TV shows, read off the TV's screen.

    pairing_live.py --program HARLIX_INSPECT --home DIR --hand DIR TvSide|SenderSide|TvViews

HOME holds the side's data folders; HAND is the folder both sides share (the code, and a file per
side that passed). The backend comes from HARLIX_BUILTIN and HARLIX_EXTRA_CA.
"""

import json
import os
import re
import subprocess
import unittest

import a11y

CODE = re.compile(r"^\d{3} \d{3}$")
SENT = "Sent. It will show up on the TV in a few seconds."


def folders():
    home = a11y.args.home
    return {"APPDATA": os.path.join(home, "roaming"), "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "xdg")}


def hand(name):
    return os.path.join(a11y.args.hand, name)


def last_state(app):
    lines = [l for l in app.output().splitlines() if l.startswith("{")]
    return json.loads(lines[-1]) if lines else None


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def decoded(screen, app, tree, shot, node):
    """The QR text of the node's place on the screenshot, read by the app's own decoder. The
    place is taken relative to the window's frame, in the window's own pixels: at two pixels per
    point the accessible places may be given in points."""
    wx, wy, ww, _wh = screen.geometry(screen.wait_window(app))
    fx, fy, fw, _fh = tree.find(role="frame").extents
    ratio = ww / fw
    nx, ny, nw, nh = node.extents
    x, y = round(wx + (nx - fx) * ratio), round(wy + (ny - fy) * ratio)
    w, h = round(nw * ratio), round(nh * ratio)
    crop = os.path.join(screen.tmp, "square.png")
    subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", crop], check=True)
    out = subprocess.run([a11y.args.program, "qr", crop], check=True, capture_output=True, text=True).stdout
    return json.loads(out)["text"]


def read_square(screen, app, tree, node, name):
    """The square's text once it has faded in (it fades in over 340 ms): shot again until it reads."""
    return a11y.poll(lambda: decoded(screen, app, tree, screen.screenshot(name), node), f"{name}: a readable square")


def close(screen, app):
    screen.close_window(screen.wait_window(app))
    code = app.wait_exit()
    return code, last_state(app)


class TvSide(unittest.TestCase):
    def test_the_code_read_aloud_brings_an_offer_that_only_add_takes(self):
        with a11y.Screen(1280, 800) as screen:
            app = screen.launch(a11y.args.program, "tv", "show", "pair", env=folders())
            tree = screen.wait_tree(app, lambda t: any(CODE.match(n.name) and "showing" in n.states
                                                       for n in t.find_all(role="label"))
                                    and shown(t, "image", "pair.test/tv") is not None
                                    and shown(t, "image", "pair.test/tv").extents, "a code and the square")
            code = next(n.name for n in tree.find_all(role="label") if CODE.match(n.name))
            square = shown(tree, "image", "pair.test/tv")
            self.assertEqual(read_square(screen, app, tree, square, "tv-waiting-wide"), "https://pair.test/p/1")
            with open(hand("code.tmp"), "w") as f:
                f.write(code.replace(" ", ""))
            os.rename(hand("code.tmp"), hand("code"))

            # The offer's texts arrive over a few publications: wait for all of them.
            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Add")
                                    and shown(t, "label", "Add this subscription?")
                                    and shown(t, "push button", "Don't add"), "the offer", timeout=60)
            # The name as the backend sent it, markup and all, never drawn as markup.
            self.assertIsNotNone(shown(tree, "label", "<b>Home</b> & co"), tree.dump())
            self.assertIsNotNone(shown(tree, "label", "From 127.0.0.3"), tree.dump())
            self.assertIsNotNone(shown(tree, "label", "Add this subscription?"), tree.dump())
            self.assertIsNotNone(shown(tree, "push button", "Don't add"), tree.dump())
            screen.screenshot("tv-offer")
            self.assertTrue(shown(tree, "push button", "Add").do("Press"))

            tree = screen.wait_tree(app, lambda t: shown(t, "push button", "Go to connect")
                                    and shown(t, "label", "Pick a server and connect.")
                                    and shown(t, "push button", "Add another"), "the end")
            self.assertIsNotNone(shown(tree, "label", "Pick a server and connect."), tree.dump())
            self.assertIsNotNone(shown(tree, "push button", "Add another"), tree.dump())
            screen.screenshot("tv-done")
            code, state = close(screen, app)
            self.assertEqual(code, 0, app.output())
            self.assertEqual(state["phase"], "done", app.output())
            self.assertEqual(state["name"], "<b>Home</b> & co")
        open(hand("tv-passed"), "w").close()


class SenderSide(unittest.TestCase):
    def test_the_code_typed_sends_the_picked_link(self):
        with a11y.Screen(1280, 800) as screen:
            app = screen.launch(a11y.args.program, "tv", "show", "send", env=folders())
            tree = screen.wait_tree(app, lambda t: shown(t, "radio button", "Home")
                                    and shown(t, "text") is not None and shown(t, "text").extents,
                                    "the subscription and the field")
            home = shown(tree, "radio button", "Home")
            self.assertIn("checked", home.states, "the only subscription is picked")
            # Qt 6.4 tells no screen reader that a Quick control is disabled: the button reads the
            # same before a code, so only what a press does is checked.
            self.assertIsNotNone(shown(tree, "push button", "Send"), tree.dump())
            screen.screenshot("send-empty")

            code = a11y.poll(lambda: os.path.exists(hand("code")) and open(hand("code")).read(), "the TV's code",
                             timeout=60)
            from gi.repository import Atspi
            field = shown(tree, "text")
            self.assertTrue(Atspi.EditableText.set_text_contents(field.acc, code))
            a11y.poll(lambda: Atspi.Text.get_text(field.acc, 0, -1) == code, "the code in the field")
            screen.screenshot("send-typed")
            self.assertTrue(shown(tree, "push button", "Send").do("Press"))
            tree = screen.wait_tree(app, lambda t: shown(t, "label", SENT), "the sent note")
            screen.screenshot("send-sent")
            code, state = close(screen, app)
            self.assertEqual(code, 0, app.output())
            self.assertEqual(state["sent"], SENT, app.output())
            self.assertIsNone(state["error"])
        open(hand("sender-passed"), "w").close()


class TvViews(unittest.TestCase):
    """The waiting panel at two pixel densities, narrow and wide, and in Persian."""

    def test_the_square_reads_back_as_the_pair_url_in_every_form(self):
        cases = [
            {"name": "wide at scale 1", "size": "1100x700", "scale": "1", "language": "en"},
            {"name": "wide at scale 2", "size": "1100x700", "scale": "2", "language": "en"},
            {"name": "narrow", "size": "600x800", "scale": "1", "language": "en"},
            {"name": "persian", "size": "1100x700", "scale": "1", "language": "fa"},
        ]
        for case in cases:
            with self.subTest(case["name"]), a11y.Screen(2400, 1600) as screen:
                env = dict(folders(), QT_SCALE_FACTOR=case["scale"])
                app = screen.launch(a11y.args.program, "tv", "--language", case["language"], "show", "pair",
                                    "--size", case["size"], env=env)
                tree = screen.wait_tree(app, lambda t: shown(t, "image", "pair.test/tv") is not None
                                        and shown(t, "image", "pair.test/tv").extents
                                        and any(CODE.match(n.name) for n in t.find_all(role="label")),
                                        f"{case['name']}: the square")
                text = read_square(screen, app, tree, shown(tree, "image", "pair.test/tv"),
                                   "tv-waiting-" + case["name"].replace(" ", "-"))
                code, state = close(screen, app)
                self.assertEqual(code, 0, app.output())
                self.assertEqual(state["phase"], "waiting", app.output())
                self.assertEqual(text, state["qr"], case["name"])
        open(hand("views-passed"), "w").close()


if __name__ == "__main__":
    a11y.main(options=("program", "home", "hand"))
