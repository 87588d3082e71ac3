#!/usr/bin/python3
"""Harlix's tray item over D-Bus, as a desktop's tray host reads and clicks it."""

import unittest

import a11y
import harlix_live


class Tray(unittest.TestCase):
    def test_tooltip_and_menu_follow_a_disconnected_start(self):
        with a11y.Screen() as screen:
            app, _window, tray = harlix_live.start(screen)
            harlix_live.wait_attached(tray)
            self.assertEqual(harlix_live.menu_rows(tray), harlix_live.MENU_DISCONNECTED)
            app.stop()

    def test_show_hide_and_a_click_on_the_icon(self):
        with a11y.Screen() as screen:
            app, window, tray = harlix_live.start(screen)
            harlix_live.wait_attached(tray)
            tray.click("Show / Hide Harlix")
            screen.wait_no_window(app)
            self.assertTrue(app.running())
            tray.click("Show / Hide Harlix")
            self.assertEqual(screen.wait_window(app), window)
            tray.click("Show / Hide Harlix")
            screen.wait_no_window(app)
            tray.activate()
            self.assertEqual(screen.wait_window(app), window)
            screen.wait_focus(window)
            tray.click("Quit Harlix")
            self.assertEqual(app.wait_exit(), 0, app.output())
            screen.wait_no_tray(app)
            self.assertEqual(screen.leftovers(), [])


if __name__ == "__main__":
    a11y.main(options=("program",))
