#!/usr/bin/python3
"""The row's action sheet, the selection bar and the delete confirmation over AT-SPI: "Select
several" pressed in the sheet, the bar read (its count and a Delete button marked danger),
Delete and the confirmation pressed, the rows gone from the store. The program is the C++
test's binary, showing its hidden scene over a store of two rows."""

import unittest

import a11y


class Actions(unittest.TestCase):
    def test_select_several_then_delete(self):
        with a11y.Screen(800, 700) as screen:
            app = screen.launch(a11y.args.program, "--gtest_filter=ActionsOnScreen.DISABLED_Show",
                                "--gtest_also_run_disabled_tests")
            win = screen.wait_window(app)
            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name="Manage A"), "the row's button")
            self.assertIsNotNone(tree.find(name="Stored 2"), tree.dump())
            self.assertTrue(tree.find(role="push button", name="Manage A").do("Press"))

            tree = screen.wait_tree(app, lambda t: t.find(role="push button", name="Select several"),
                                    "the action sheet")
            delete_tile = tree.find(role="push button", name="Delete")
            self.assertIsNotNone(delete_tile, tree.dump())
            self.assertEqual(delete_tile.description, "danger")
            self.assertTrue(tree.find(role="push button", name="Select several").do("Press"))

            tree = screen.wait_tree(app, lambda t: t.find(name="1 selected"), "the selection bar")
            bar_delete = tree.find(role="push button", name="Delete")
            self.assertIsNotNone(bar_delete, tree.dump())
            self.assertEqual(bar_delete.description, "danger")
            self.assertIsNone(tree.find(role="push button", name="Select several"), "the sheet closed")
            screen.screenshot("actions-bar")
            self.assertTrue(bar_delete.do("Press"))

            tree = screen.wait_tree(app, lambda t: t.find(role="dialog", name="Delete"), "the confirmation")
            dialog = tree.find(role="dialog", name="Delete")
            confirm = dialog.find(role="push button", name="Delete")
            self.assertIsNotNone(confirm, tree.dump())
            screen.screenshot("actions-confirm")
            self.assertTrue(confirm.do("Press"))

            screen.wait_tree(app, lambda t: t.find(name="Stored 1"), "the row to leave the store")
            screen.close_window(win)
            self.assertEqual(app.wait_exit(), 0, app.output())


if __name__ == "__main__":
    a11y.main(options=("program",))
