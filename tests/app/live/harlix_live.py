"""What the live tests of Harlix share: the program under test and a start that waits until the
window, the tray item and the accessible tree are all there."""

import os

import a11y

# Every outside address of the built-in values on a closed local port: the app's endpoint
# discovery fails at once and nothing leaves the machine.
os.environ["HARLIX_BUILTIN"] = os.path.join(os.path.dirname(os.path.abspath(__file__)), "offline_builtin.json")

TOOLTIP_DISCONNECTED = "Harlix · Not connected"
# The tray menu with no tunnel and nothing chosen: (label, enabled) and "-" for a separator.
MENU_DISCONNECTED = [("Not connected", False), "-", ("Connect", True), "-", ("Show / Hide Harlix", True), "-",
                     ("Quit Harlix", True)]


def program():
    return a11y.args.program


def menu_rows(tray):
    return ["-" if e.get("separator") else (e["label"], e["enabled"]) for e in tray.menu() if e.get("visible", True)]


def start(screen, *args):
    """Launches Harlix and returns (app, window, tray) once all three are up."""
    app = screen.launch(program(), *args)
    window = screen.wait_window(app)
    tray = screen.wait_tray(app)
    return app, window, tray


def wait_attached(tray):
    """The tray follows the connection from the end of the start: its tooltip says so."""
    return a11y.poll(lambda: tray.tooltip() == TOOLTIP_DISCONNECTED and tray,
                     f"the tooltip {TOOLTIP_DISCONNECTED!r} (last {tray.tooltip()!r})")
