#!/usr/bin/python3
"""The connected column over AT-SPI: its texts (state, server, the rates), the orb a button named
by what it does, the chart as a chart named Traffic and the mode row's options as buttons a
screen reader can press. A screenshot of it is kept. The program is the C++ test's binary,
showing its hidden scene."""

import unittest

import a11y


class ColumnRead(unittest.TestCase):
    def test_texts_chart_and_mode(self):
        with a11y.Screen(800, 900) as screen:
            app = screen.launch(a11y.args.program, "--gtest_filter=ColumnOnScreen.DISABLED_Show",
                                "--gtest_also_run_disabled_tests")
            win = screen.wait_window(app)
            tree = screen.wait_tree(app, lambda t: t.find(name="Traffic") and t.find(name="Proxy only"),
                                    "the chart and the mode row")
            names = [n.name for n in tree.walk()]
            for text in ("Connected", "Frankfurt", "VLESS 80 ms", "1.***.***.4"):
                self.assertIn(text, names, tree.dump())
            self.assertIsNotNone(tree.find(role="push button", name="Disconnect"), tree.dump())
            chart = tree.find(name="Traffic")
            self.assertEqual(chart.role, "chart", tree.dump())
            whole = tree.find(role="push button", name="Whole system")
            proxy = tree.find(role="push button", name="Proxy only")
            self.assertIsNotNone(whole, tree.dump())
            self.assertIsNotNone(proxy, tree.dump())
            self.assertIn("Press", proxy.actions)
            screen.wait_painted(win)
            screen.screenshot("column-connected")
            screen.close_window(win)
            self.assertEqual(app.wait_exit(), 0, app.output())


if __name__ == "__main__":
    a11y.main(options=("program",))
