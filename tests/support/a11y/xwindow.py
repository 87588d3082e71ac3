"""Top-level windows of an X display, through libX11 itself (ctypes), so no package is needed.

Xvfb runs with no window manager: a top-level window is a child of the root, its position is its
own, and a close is the WM_DELETE_WINDOW client message a manager would have sent.
"""

import ctypes
import ctypes.util

_x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")

Window = ctypes.c_ulong
Atom = ctypes.c_ulong
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0
XA_CARDINAL = 6
Z_PIXMAP = 2
ANY_PROPERTY_TYPE = 0


class _ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", _ClientMessageData)]


class _Event(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultRootWindow.restype = Window
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = Atom
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                          ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(_Attributes)]
_x.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                  Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                  ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                  ctypes.POINTER(ctypes.c_void_p)]
_x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int)]
_x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_Event)]
_x.XGetImage.restype = ctypes.c_void_p
_x.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                         ctypes.c_ulong, ctypes.c_int]
_x.XGetPixel.restype = ctypes.c_ulong
_x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_x.XDestroyImage.argtypes = [ctypes.c_void_p]
_x.XFree.argtypes = [ctypes.c_void_p]
_x.XFlush.argtypes = [ctypes.c_void_p]
_x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]


# The default handler ends the process on any error; a window that just went away (or is not
# viewable for XGetImage) is an answer here, not a fault.
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda _d, _e: 0)
_x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
_x.XSetErrorHandler(ctypes.cast(_ERROR_HANDLER, ctypes.c_void_p))


class Display:
    """One connection to an X display (":N")."""

    def __init__(self, name):
        self._d = _x.XOpenDisplay(name.encode())
        if not self._d:
            raise RuntimeError(f"cannot open X display {name}")
        self.root = _x.XDefaultRootWindow(self._d)

    def close(self):
        if self._d:
            _x.XCloseDisplay(self._d)
            self._d = None

    def atom(self, name):
        return _x.XInternAtom(self._d, name.encode(), 0)

    def _property(self, win, name, kind=ANY_PROPERTY_TYPE):
        actual, fmt, count, after = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if _x.XGetWindowProperty(self._d, win, self.atom(name), 0, 1024, 0, kind, ctypes.byref(actual),
                                 ctypes.byref(fmt), ctypes.byref(count), ctypes.byref(after),
                                 ctypes.byref(data)) != 0 or not data.value:
            return None
        try:
            if fmt.value == 8:
                return ctypes.string_at(data.value, count.value)
            if fmt.value == 32:  # longs on the client side, whatever the server's size
                return list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[:count.value])
            return None
        finally:
            _x.XFree(data)

    def top_windows(self):
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        _x.XSync(self._d, 0)
        if not _x.XQueryTree(self._d, self.root, ctypes.byref(root), ctypes.byref(parent),
                             ctypes.byref(children), ctypes.byref(count)):
            return []
        try:
            return [children[i] for i in range(count.value)]
        finally:
            if children:
                _x.XFree(children)

    def pid_of(self, win):
        value = self._property(win, "_NET_WM_PID", XA_CARDINAL)
        return value[0] if value else None

    def title_of(self, win):
        value = self._property(win, "_NET_WM_NAME") or self._property(win, "WM_NAME")
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else None

    def takes_delete(self, win):
        protocols = self._property(win, "WM_PROTOCOLS") or []
        return self.atom("WM_DELETE_WINDOW") in protocols

    def attributes(self, win):
        a = _Attributes()
        if not _x.XGetWindowAttributes(self._d, win, ctypes.byref(a)):
            return None
        return a

    def windows_of(self, pid, mapped_only=True):
        """The top-level windows a process shows (its client-leader and helper windows are never
        mapped, and they take no WM_DELETE_WINDOW)."""
        found = []
        for win in self.top_windows():
            if self.pid_of(win) != pid or not self.takes_delete(win):
                continue
            a = self.attributes(win)
            if a is None or (mapped_only and a.map_state != IS_VIEWABLE):
                continue
            found.append(win)
        return found

    def geometry(self, win):
        a = self.attributes(win)
        return None if a is None else (a.x, a.y, a.width, a.height)

    def pixel(self, win, x, y):
        """The pixel's 0xRRGGBB (depth 24), or None when the window cannot be read."""
        image = _x.XGetImage(self._d, win, x, y, 1, 1, ctypes.c_ulong(-1).value, Z_PIXMAP)
        if not image:
            return None
        try:
            return _x.XGetPixel(image, 0, 0) & 0xFFFFFF
        finally:
            _x.XDestroyImage(image)

    def focused(self):
        win, revert = Window(), ctypes.c_int()
        _x.XSync(self._d, 0)
        _x.XGetInputFocus(self._d, ctypes.byref(win), ctypes.byref(revert))
        return win.value

    def send_delete(self, win):
        """What a window manager sends when the user clicks the close button."""
        ev = _Event()
        ev.xclient.type = CLIENT_MESSAGE
        ev.xclient.window = win
        ev.xclient.message_type = self.atom("WM_PROTOCOLS")
        ev.xclient.format = 32
        ev.xclient.data.l[0] = self.atom("WM_DELETE_WINDOW")
        ev.xclient.data.l[1] = 0  # CurrentTime
        if not _x.XSendEvent(self._d, win, 0, NO_EVENT_MASK, ctypes.byref(ev)):
            raise RuntimeError(f"cannot send WM_DELETE_WINDOW to {win:#x}")
        _x.XFlush(self._d)
