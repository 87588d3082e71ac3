#!/usr/bin/python3
"""Dropping onto the open app as a file manager or a browser does it: a second program's real drag
(harlix-drag-source) is pressed on, carried over the desktop window and released there with xdotool,
so the drop goes through the X server's drag and drop between two clients. What the drop brought is
read through AT-SPI: a file holding a link opens the add dialog with its preview and can be added,
an https address stays text, a file that cannot be read is named in a toast.

    harlix_drop_test.py --program HARLIX --inspect HARLIX_INSPECT --source HARLIX_DRAG_SOURCE
"""

import json
import os
import socket
import subprocess
import unittest

import a11y
import harlix_live

UUID = "3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f"
LINK = f"vless://{UUID}@edge-a.example.net:443?security=tls&type=tcp#Berlin"
TITLE = "Add a config or a subscription"


def shown(tree, role, name=None):
    return tree.find(role=role, name=name, state="showing")


def centre(extents):
    x, y, w, h = extents
    return x + w // 2, y + h // 2


def text_of(node):
    from gi.repository import Atspi
    return Atspi.Text.get_text(node.acc, 0, Atspi.Text.get_character_count(node.acc))


class Drop(unittest.TestCase):
    def text(self, screen, key, table="t"):
        code, out = screen.run(a11y.args.inspect, "l10n", "--language", "en", table, key)
        self.assertEqual(code, 0, out)
        return out.strip()

    def xdo(self, screen, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=screen.display), check=True)

    def open_app(self, screen):
        for field, value in (("onboardingDone", "true"), ("language", '"en"'), ("windowForm", '"landscape"')):
            code, out = screen.run(a11y.args.inspect, "settings", "set", field, value)
            self.assertEqual(code, 0, out)
        # The X drag and drop's own log goes with the app's output, shown when a drop goes wrong.
        app = screen.launch(harlix_live.program(), env={"QT_LOGGING_RULES": "qt.qpa.xdnd=true"})
        window = screen.wait_window(app)
        screen.wait_tray(app)
        screen.wait_painted(window)
        # The desktop list is up once its add button is placed.
        screen.wait_tree(app, lambda t: shown(t, "push button", "Add") and shown(t, "push button", "Add").extents,
                         "the desktop list's add button")
        return app, window

    def drag(self, screen, app, window, *offer):
        """Starts harlix-drag-source beside the window, presses on it, carries the pointer over the
        window in steps and lets go once the window shows that it takes the drop."""
        wx, wy, ww, wh = screen.geometry(window)
        sx, sy = wx + ww + 40, wy + 60
        source = screen.launch(a11y.args.source, "--at", f"{sx},{sy}", *offer,
                               env={"QT_LOGGING_RULES": "qt.qpa.xdnd=true"})
        win = screen.wait_window(source)
        screen.wait_painted(win)
        start = centre(screen.geometry(win))
        self.xdo(screen, "mousemove", str(start[0]), str(start[1]))
        self.xdo(screen, "mousedown", "1")
        a11y.poll(lambda: "pressed" in source.output(), "the drag to start")
        end = (wx + ww // 2, wy + wh // 2)
        steps = 12
        for i in range(1, steps + 1):
            self.xdo(screen, "mousemove", str(start[0] + (end[0] - start[0]) * i // steps),
                     str(start[1] + (end[1] - start[1]) * i // steps))
        here = self.text(screen, "shellDropHere", "tv")
        nudge = [0]

        def over():
            # Each look moves the pointer by a pixel, so a position the target has not answered yet
            # is sent again rather than waited on.
            nudge[0] ^= 1
            self.xdo(screen, "mousemove", str(end[0] + nudge[0]), str(end[1]))
            tree = screen.tree(app)
            return tree is not None and shown(tree, "label", here)
        try:
            a11y.poll(over, f"the overlay {here!r} under the drag")
        except a11y.Timeout as e:
            self.xdo(screen, "mouseup", "1")
            raise AssertionError(f"{e}\n--- drag source:\n{source.output()}") from None
        screen.screenshot("app-drop-hover")
        self.xdo(screen, "mouseup", "1")
        a11y.poll(lambda: "dropped copy" in source.output(), "the drop taken as a copy")
        # The app reads the data from the source after the drop: the source stays until the
        # result has been seen, and is closed then.
        close = lambda: (screen.close_window(win), self.assertEqual(source.wait_exit(), 0, source.output()))  # noqa: E731
        return close, source

    def test_a_dropped_file_with_a_link_is_previewed_and_added(self):
        with a11y.Screen() as screen:
            path = os.path.join(screen.tmp, "berlin.txt")
            with open(path, "w") as f:
                f.write(f"\n  {LINK}\n")
            app, window = self.open_app(screen)
            close_source, _source = self.drag(screen, app, window, "--files", path)
            tree = screen.wait_tree(app, lambda t: t.find(name=TITLE, state="showing") and any(
                "edge-a.example.net" in n.name for n in t.find_all(role="label", state="showing")),
                                    "the add dialog previewing the dropped link")
            close_source()
            screen.screenshot("app-drop-preview")
            names = [n.name for n in tree.walk() if "showing" in n.states]
            self.assertFalse(any(UUID in n for n in names), "the link's id is not read out")
            hint = self.text(screen, "addAnyHint")
            self.assertEqual(text_of(shown(tree, "text", hint)), LINK)
            adds = tree.find_all(role="push button", name="Add", state="showing")
            self.assertGreaterEqual(len(adds), 2, tree.dump())
            self.assertTrue(adds[-1].do("Press"))
            tree = screen.wait_tree(app, lambda t: not t.find(name=TITLE, state="showing"), "the dialog closed")
            self.assertTrue(shown(tree, "push button", "Configs").do("Press"))
            screen.wait_tree(app, lambda t: any("Berlin" in n.name for n in t.walk()
                                                if "showing" in n.states and n.extents), "the new row")
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())

    def test_a_dropped_https_address_stays_text(self):
        # The address is a local port the test listens on: a fetch would knock there.
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        listener.setblocking(False)
        sub_url = f"https://127.0.0.1:{listener.getsockname()[1]}/sub/list"
        with a11y.Screen() as screen:
            app, window = self.open_app(screen)
            # What the dialog previews for the address typed in, as the app's own code says it.
            code, out = screen.run(a11y.args.inspect, "add", "--clipboard", "", "sheet", "--dialog", "--type", sub_url)
            self.assertEqual(code, 0, out)
            preview = json.loads(out.strip().splitlines()[-1])["preview"]
            self.assertEqual(preview["kind"], "subLink", out)
            close_source, _source = self.drag(screen, app, window, "--text", sub_url)
            hint = self.text(screen, "addAnyHint")
            tree = screen.wait_tree(app, lambda t: t.find(name=TITLE, state="showing") and shown(t, "text", hint)
                                    and text_of(shown(t, "text", hint)) == sub_url and any(
                                        preview["detailText"] in n.name for n in t.find_all(role="label", state="showing")),
                                    "the add dialog previewing the address as a subscription link")
            close_source()
            screen.screenshot("app-drop-url")
            self.assertTrue(shown(tree, "push button", "Add"), tree.dump())
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())
        # From the drop to the app's exit nothing was fetched.
        with self.assertRaises(BlockingIOError):
            listener.accept()

    def test_a_file_that_cannot_be_read_is_named_in_a_toast(self):
        with a11y.Screen() as screen:
            fifo = os.path.join(screen.tmp, "pipe")
            os.mkfifo(fifo)
            big = os.path.join(screen.tmp, "big.txt")
            with open(big, "w") as f:
                f.write(LINK + " " * (2 * 1024 * 1024))
            app, window = self.open_app(screen)
            failed = self.text(screen, "fileReadFailed")
            for name, path in (("a FIFO", fifo), ("a file over 2 MiB", big)):
                with self.subTest(name):
                    close_source, source = self.drag(screen, app, window, "--files", path)
                    seen = set()

                    def toast(t):
                        # A toast stays for under two seconds: what any look saw is kept for the failure.
                        seen.update(n.name for n in t.find_all(role="label", state="showing"))
                        return failed in seen
                    try:
                        screen.wait_tree(app, toast, f"the toast {failed!r}")
                    except a11y.Timeout as e:
                        raise AssertionError(f"{e}\nlabels seen: {sorted(seen)}\n--- app:\n{app.output()}"
                                             f"\n--- drag source:\n{source.output()}") from None
                    close_source()
                    self.assertIsNone(screen.tree(app).find(name=TITLE, state="showing"))
                    # The next drop starts once this toast has gone.
                    screen.wait_tree(app, lambda t: not shown(t, "label", failed), "the toast to go")
            screen.close_window(window)
            self.assertEqual(app.wait_exit(), 0, app.output())


if __name__ == "__main__":
    a11y.main(options=("program", "inspect", "source"))
