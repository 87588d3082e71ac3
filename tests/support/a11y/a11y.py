"""Live screen tests of a real program: Xvfb, a D-Bus session, the accessibility bus, a tray watcher.

A test script calls `a11y.main()`; it runs itself again under `dbus-run-session` (one session bus
for the script, torn down with it), starts the accessibility bus once, and runs its unittest cases.
Each case opens a `Screen` (its own Xvfb, tray watcher and app folders) and launches the app on it:

    with a11y.Screen(1920, 1080) as screen:
        app = screen.launch(HARLIX)
        window = screen.wait_window(app)          # the app's mapped top-level window
        tray = screen.wait_tray(app)              # its StatusNotifierItem
        tree = screen.wait_tree(app, lambda t: t.find(role="push button"))
        screen.close_window(window)               # WM_DELETE_WINDOW, as a window manager sends it
        assert app.wait_exit() == 0

Every wait polls with a deadline and fails with what it last saw; nothing sleeps for a fixed time.
Children are started in process groups of their own and stopped by pid.
"""

import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import dbus

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xwindow  # noqa: E402

SESSION_MARK = "HARLIX_A11Y_SESSION"
DEADLINE = float(os.environ.get("HARLIX_A11Y_DEADLINE", "20"))
SNI_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


class Timeout(AssertionError):
    pass


def poll(condition, what, timeout=None, interval=0.02):
    """Returns condition()'s first truthy value; fails naming `what` and the last value seen."""
    until = time.monotonic() + (DEADLINE if timeout is None else timeout)
    last = None
    while True:
        try:
            last = condition()
        except Exception as e:  # a peer not up yet answers with an error; keep looking
            last = e
        else:
            if last:
                return last
        if time.monotonic() >= until:
            raise Timeout(f"timed out waiting for {what}; last saw: {last!r}")
        time.sleep(interval)


def _stop(proc, grace=5.0):
    """Ends a child we started, and its process group, by pid; returns its exit code."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
    else:
        try:  # what the child left in its group
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
    return proc.returncode


def _bus():
    return dbus.SessionBus()


def _bus_daemon():
    return dbus.Interface(_bus().get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus")


def _name_owned(name):
    return bool(_bus().name_has_owner(name))


class _Bus:
    """The accessibility bus of the script's session, started once."""
    launcher = None

    @classmethod
    def start(cls, logdir):
        if cls.launcher:
            return
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # everyone finds the bus through the session bus, not an X property
        with open(os.path.join(logdir, "at-spi-bus.log"), "wb") as log:
            cls.launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                            env=env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        poll(lambda: _name_owned("org.a11y.Bus") and _a11y_address(), "the accessibility bus")

    @classmethod
    def stop(cls, runtime):
        if cls.launcher:
            _stop(cls.launcher)
            cls.launcher = None
        # Its bus daemon and the registry that daemon started leave its process group (they are
        # started as daemons); they are known by the bus's path in the script's runtime folder.
        family = [pid for pid in _parents() if pid != os.getpid() and _mentions(pid, runtime)]
        for pid in family:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        poll(lambda: not [p for p in family if _running(p)], "the accessibility bus's processes to end")


def _mentions(pid, text):
    for part in ("cmdline", "environ"):
        try:
            with open(f"/proc/{pid}/{part}", "rb") as f:
                if text.encode() in f.read():
                    return True
        except OSError:
            return False
    return False


def _parents():
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat", "rb") as f:
                    found[int(entry)] = int(f.read().rsplit(b")", 1)[1].split()[1])
            except OSError:
                continue
    return found


def _running(pid):
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            return f.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except OSError:
        return False


def _a11y_address():
    bus = _bus()
    return str(bus.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(dbus_interface="org.a11y.Bus"))


args = None  # the script's own options, as main() read them


def main(options=()):
    """Entry of a live test script: under dbus-run-session, with the accessibility bus up.
    `options` names the script's own required `--NAME VALUE` options, read into `a11y.args`;
    the rest goes to unittest (a case's name picks it)."""
    if os.environ.get(SESSION_MARK) != "1":
        runner = shutil.which("dbus-run-session")
        if not runner:
            print("dbus-run-session is missing (package dbus-daemon)", file=sys.stderr)
            sys.exit(1)
        env = dict(os.environ, **{SESSION_MARK: "1"})
        os.execve(runner, [runner, "--", sys.executable, os.path.abspath(sys.argv[0]), *sys.argv[1:]], env)
    global args
    parser = argparse.ArgumentParser(add_help=False)
    for option in options:
        parser.add_argument(f"--{option}", required=True)
    args, rest = parser.parse_known_args(sys.argv[1:])
    # The accessibility bus's socket lies in the runtime folder (else ~/.cache/at-spi, which
    # scripts running side by side would share).
    logdir = tempfile.mkdtemp(prefix="harlix-a11y-bus-")
    os.chmod(logdir, 0o700)
    os.environ["XDG_RUNTIME_DIR"] = logdir
    try:
        _Bus.start(logdir)
        result = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False,
                               warnings="ignore")  # pyatspi's own deprecations
    finally:
        _Bus.stop(logdir)
        shutil.rmtree(logdir, ignore_errors=True)
    sys.exit(0 if result.result.wasSuccessful() else 1)


class App:
    """One launched process of the app under test."""

    def __init__(self, proc, name, logpath):
        self.proc = proc
        self.pid = proc.pid
        self.name = name
        self.logpath = logpath

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=None):
        """The exit code, polled against the deadline; fails while it still runs."""
        poll(lambda: self.proc.poll() is not None, f"{self.name} (pid {self.pid}) to exit", timeout)
        return self.proc.returncode

    def output(self):
        try:
            with open(self.logpath, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def stop(self):
        return _stop(self.proc)


class Node:
    """A snapshot of one accessible object and its children; `acc` is the live object."""

    def __init__(self, acc, depth=0):
        import pyatspi
        self.acc = acc
        self.role = acc.getRoleName()
        self.name = acc.name or ""
        self.description = acc.description or ""
        self.states = sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())
        self.extents = None
        self.actions = []
        # Asked of the object itself: the interface list libatspi caches for an object can be
        # one taken before the toolkit had placed it, and then the place is never read.
        from gi.repository import Atspi, GLib
        try:
            e = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
            if e.width > 0 or e.height > 0 or e.x or e.y:
                self.extents = (e.x, e.y, e.width, e.height)
        except (GLib.Error, TypeError):
            pass
        try:
            self.actions = [Atspi.Action.get_action_name(acc, i) for i in range(Atspi.Action.get_n_actions(acc))]
        except (GLib.Error, TypeError):
            pass
        self.children = [Node(c, depth + 1) for c in acc if c is not None] if depth < 64 else []

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()

    def find_all(self, role=None, name=None, state=None):
        return [n for n in self.walk()
                if (role is None or n.role == role) and (name is None or n.name == name)
                and (state is None or state in n.states)]

    def find(self, role=None, name=None, state=None):
        found = self.find_all(role, name, state)
        return found[0] if found else None

    def do(self, action_name="Press"):
        """Runs the named action (AT-SPI's doAction), as a screen reader would."""
        from gi.repository import Atspi
        for i in range(Atspi.Action.get_n_actions(self.acc)):
            if Atspi.Action.get_action_name(self.acc, i) == action_name:
                return bool(Atspi.Action.do_action(self.acc, i))
        raise AssertionError(f"{self.role} {self.name!r} has no action {action_name!r}: {self.actions}")

    def dump(self, indent=0):
        lines = [f"{'  ' * indent}{self.role} {self.name!r} {self.states} {self.extents} {self.actions}"]
        for c in self.children:
            lines.append(c.dump(indent + 1))
        return "\n".join(lines)

    def __repr__(self):
        return f"<{self.role} {self.name!r}>"


class Tray:
    """The app's StatusNotifierItem and its dbusmenu, read and clicked over the session bus."""

    def __init__(self, service, path):
        self.service, self.path = service, path

    def _item(self):
        return _bus().get_object(self.service, self.path)

    def prop(self, name):
        return self._item().Get(SNI_IFACE, name, dbus_interface=PROPS)

    def tooltip(self):
        """The tooltip's title, where Qt puts the text it was given."""
        _icon, _pixmaps, title, _text = self.prop("ToolTip")
        return str(title)

    def _menu(self):
        return _bus().get_object(self.service, str(self.prop("Menu")))

    def menu(self):
        """[{"id", "label", "enabled", "visible"} or {"id", "separator": True}] of the top level."""
        menu = self._menu()
        menu.AboutToShow(dbus.Int32(0), dbus_interface=MENU_IFACE)
        _revision, (_id, _props, children) = menu.GetLayout(dbus.Int32(0), dbus.Int32(1), dbus.Array([], "s"),
                                                           dbus_interface=MENU_IFACE)
        entries = []
        for child in children:
            cid, props, _sub = child
            props = {str(k): v for k, v in props.items()}
            if str(props.get("type", "")) == "separator":
                entries.append({"id": int(cid), "separator": True})
                continue
            entries.append({"id": int(cid), "label": str(props.get("label", "")).replace("_", ""),
                            "enabled": bool(props.get("enabled", True)),
                            "visible": bool(props.get("visible", True))})
        return entries

    def click(self, label):
        """Sends "clicked" to the entry with that label (mnemonic marks ignored)."""
        for entry in self.menu():
            if entry.get("label") == label:
                self._menu().Event(dbus.Int32(entry["id"]), "clicked", dbus.Int32(0, variant_level=1),
                                   dbus.UInt32(0), dbus_interface=MENU_IFACE)
                return
        raise AssertionError(f"no tray menu entry {label!r} in {self.menu()}")

    def activate(self):
        """A left click on the icon."""
        self._item().Activate(dbus.Int32(0), dbus.Int32(0), dbus_interface=SNI_IFACE)


class Screen:
    """An Xvfb screen with a tray watcher and private app folders; a context manager."""

    def __init__(self, width=1920, height=1080, keep=None):
        self.size = (width, height)
        self.keep = keep  # a folder screenshots are copied to, or None
        self.tmp = tempfile.mkdtemp(prefix="harlix-screen-")
        self.children = []  # infrastructure, stopped last
        self.apps = []
        self.display = None
        self.x = None
        self._launches = 0

    def __enter__(self):
        try:
            self._start_xvfb()
            self._start_watcher()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _log(self, name):
        return open(os.path.join(self.tmp, name), "wb")

    def _start_xvfb(self):
        r, w = os.pipe()
        width, height = self.size
        # A black root: a window shows black until its first frame is drawn (there is no background).
        cmd = ["Xvfb", "-displayfd", str(w), "-dpi", "96", "-screen", "0", f"{width}x{height}x24", "-br",
               "-nolisten", "tcp"]
        with self._log("xvfb.log") as log:
            proc = subprocess.Popen(cmd, pass_fds=(w,), stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(w)
        self.children.append(proc)
        got = b""
        until = time.monotonic() + DEADLINE
        try:
            while not got.endswith(b"\n"):
                left = until - time.monotonic()
                if left <= 0 or proc.poll() is not None:
                    raise Timeout(f"Xvfb gave no display number (exit {proc.poll()}, read {got!r})")
                ready, _, _ = select.select([r], [], [], left)
                if ready:
                    chunk = os.read(r, 64)
                    if not chunk:
                        raise Timeout(f"Xvfb closed its display pipe (read {got!r})")
                    got += chunk
        finally:
            os.close(r)
        self.display = ":" + got.decode().strip()
        self.x = xwindow.Display(self.display)

    def _start_watcher(self):
        # One watcher per session bus name; a previous screen's must have let it go.
        poll(lambda: not _name_owned("org.kde.StatusNotifierWatcher"), "the last tray watcher to go")
        with self._log("watcher.log") as log:
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, "sn_watcher.py")], stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self.children.append(proc)
        poll(lambda: proc.poll() is None and _name_owned("org.kde.StatusNotifierWatcher"), "the tray watcher")

    def env(self):
        """The app's environment: this display and session, its own folders, accessibility on."""
        env = dict(os.environ)
        for key in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", SESSION_MARK):
            env.pop(key, None)
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        folders = {"APPDATA": "appdata", "LOCALAPPDATA": "localappdata", "XDG_CONFIG_HOME": "config",
                   "XDG_DATA_HOME": "data", "XDG_STATE_HOME": "state", "XDG_CACHE_HOME": "cache"}
        for key, sub in folders.items():
            path = os.path.join(self.tmp, sub)
            os.makedirs(path, exist_ok=True)
            env[key] = path
        env.update({"DISPLAY": self.display, "XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "xcb",
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1",
                    "QT_QUICK_BACKEND": env.get("QT_QUICK_BACKEND", "software"), "HARLIX_SCREEN_TMP": self.tmp})
        return env

    def launch(self, program, *args, env=None):
        """Starts the program on this screen; its output goes to a log the failure shows."""
        self._launches += 1
        name = f"{os.path.basename(program)}#{self._launches}"
        logpath = os.path.join(self.tmp, f"app-{self._launches}.log")
        full = self.env()
        full.update(env or {})
        with open(logpath, "wb") as log:
            proc = subprocess.Popen([program, *args], env=full, stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, start_new_session=True)
        app = App(proc, name, logpath)
        self.apps.append(app)
        return app

    def run(self, program, *args, timeout=None):
        """Launches and waits for the exit: (exit code, output)."""
        app = self.launch(program, *args)
        return app.wait_exit(timeout), app.output()

    # Windows.
    def windows(self, app):
        return self.x.windows_of(app.pid)

    def wait_window(self, app, timeout=None):
        """The app's one mapped top-level window."""
        return poll(lambda: self._alive(app) and self.windows(app) and self.windows(app)[0],
                    f"a window of {app.name}", timeout)

    def wait_no_window(self, app, timeout=None):
        poll(lambda: self._alive(app) and not self.windows(app), f"{app.name}'s window to go", timeout)

    def geometry(self, win):
        return self.x.geometry(win)

    def wait_painted(self, win, timeout=None, interval=0.001):
        """Waits for the first frame drawn into the window: its centre is no longer the black it
        is mapped with."""
        _x, _y, w, h = self.geometry(win)
        poll(lambda: self.x.pixel(win, w // 2, h // 2) not in (None, 0), f"a frame in window {win:#x}", timeout,
             interval)

    def wait_focus(self, win, timeout=None):
        poll(lambda: self.x.focused() == win, f"the focus on window {win:#x}", timeout)

    def close_window(self, win):
        self.x.send_delete(win)

    def _alive(self, app):
        if not app.running():
            raise AssertionError(f"{app.name} ended with {app.proc.returncode}:\n{app.output()}")
        return True

    # Tray.
    def tray_items(self):
        watcher = _bus().get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", dbus_interface=PROPS)
        return [str(i) for i in items]

    def tray_of(self, app):
        bus = _bus()
        for item in self.tray_items():
            service, path = item.split("/", 1)
            try:
                if int(_bus_daemon().GetConnectionUnixProcessID(service)) == app.pid:
                    return Tray(service, "/" + path)
            except dbus.DBusException:
                continue
        return None

    def wait_tray(self, app, timeout=None):
        return poll(lambda: self._alive(app) and self.tray_of(app), f"the tray item of {app.name}", timeout)

    def wait_no_tray(self, app, timeout=None):
        poll(lambda: not self.tray_of(app), f"{app.name}'s tray item to go", timeout)

    # Accessibility.
    def tree(self, app):
        """A fresh snapshot of the app's accessible tree, or None while it is not on the bus."""
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            acc = desktop.getChildAtIndex(i)
            if acc is None:
                continue
            try:
                if acc.get_process_id() != app.pid:
                    continue
                acc.clear_cache()
                return Node(acc)
            except Exception:  # an app that just left the bus
                continue
        return None

    def wait_tree(self, app, condition=lambda tree: True, what=None, timeout=None):
        """The first snapshot of the app's tree for which condition(tree) is truthy; a time-out
        shows the last snapshot."""
        seen = []

        def look():
            self._alive(app)
            tree = self.tree(app)
            seen[:] = [tree]
            return tree if tree is not None and condition(tree) else None
        try:
            return poll(look, what or f"the accessible tree of {app.name}", timeout)
        except Timeout as e:
            last = seen[0] if seen else None
            raise Timeout(f"{e}\n{last.dump() if last else f'{app.name} is not on the accessibility bus'}") from None

    # Pictures.
    def screenshot(self, name):
        """A PNG of the whole screen, by ImageMagick's import; the path."""
        path = os.path.join(self.tmp, f"{name}.png")
        subprocess.run(["import", "-display", self.display, "-window", "root", path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=DEADLINE)
        keep = self.keep or os.environ.get("HARLIX_SCREENSHOT_DIR")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(path, os.path.join(keep, os.path.basename(path)))
        return path

    # The end.
    def leftovers(self):
        """Processes still running that were started with this screen's folders (the app and
        anything it started), other than the ones this harness runs itself."""
        ours = {p.pid for p in self.children}
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in ours or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    environ = f.read()
                with open(f"/proc/{entry}/stat", "rb") as f:
                    state = f.read().rsplit(b")", 1)[1].split()[0]
            except OSError:
                continue
            if state != b"Z" and f"HARLIX_SCREEN_TMP={self.tmp}".encode() in environ.split(b"\0"):
                found.append(int(entry))
        return found

    def close(self):
        for app in self.apps:
            app.stop()
        if self.x:
            self.x.close()
            self.x = None
        for proc in reversed(self.children):
            _stop(proc)
        self.children = []
        shutil.rmtree(self.tmp, ignore_errors=True)
