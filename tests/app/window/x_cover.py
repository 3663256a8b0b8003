#!/usr/bin/python3
# Covers a rectangle of the screen with a plain window for a moment and takes it away again,
# so the windows under it are exposed and must draw that part anew. The window bypasses the
# window manager: it takes neither the focus nor a place in the stacking of managed windows.
# Usage: x_cover.py X Y WIDTH HEIGHT HOLD_MS [--lines]; with --lines it covers once for each
# line read from its input and answers each with "uncovered", so a script pays for one start.
import ctypes
import sys
import time

c_ulong, c_long, c_int, c_void_p = ctypes.c_ulong, ctypes.c_long, ctypes.c_int, ctypes.c_void_p


class SetWindowAttributes(ctypes.Structure):
    _fields_ = [("background_pixmap", c_ulong), ("background_pixel", c_ulong), ("border_pixmap", c_ulong),
                ("border_pixel", c_ulong), ("bit_gravity", c_int), ("win_gravity", c_int),
                ("backing_store", c_int), ("backing_planes", c_ulong), ("backing_pixel", c_ulong),
                ("save_under", c_int), ("event_mask", c_long), ("do_not_propagate_mask", c_long),
                ("override_redirect", c_int), ("colormap", c_ulong), ("cursor", c_ulong)]


CW_BACK_PIXEL = 1 << 1
CW_OVERRIDE_REDIRECT = 1 << 9
INPUT_OUTPUT = 1

x, y, w, h, hold = (int(a) for a in sys.argv[1:6])
xlib = ctypes.CDLL("libX11.so.6")
xlib.XOpenDisplay.restype = c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = c_ulong
xlib.XDefaultRootWindow.argtypes = [c_void_p]
xlib.XCreateWindow.restype = c_ulong
xlib.XCreateWindow.argtypes = [c_void_p, c_ulong, c_int, c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, c_int,
                               ctypes.c_uint, c_void_p, c_ulong, ctypes.POINTER(SetWindowAttributes)]
for name in ("XMapRaised", "XUnmapWindow", "XDestroyWindow"):
    getattr(xlib, name).argtypes = [c_void_p, c_ulong]
xlib.XSync.argtypes = [c_void_p, c_int]
xlib.XCloseDisplay.argtypes = [c_void_p]

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit("no X display")


def cover_once():
    attrs = SetWindowAttributes()
    attrs.background_pixel = 0xff00ff  # magenta: never a colour of the windows under test
    attrs.override_redirect = 1
    cover = xlib.XCreateWindow(display, xlib.XDefaultRootWindow(display), x, y, w, h, 0, 0, INPUT_OUTPUT, None,
                               CW_BACK_PIXEL | CW_OVERRIDE_REDIRECT, ctypes.byref(attrs))
    xlib.XMapRaised(display, cover)
    xlib.XSync(display, 0)
    time.sleep(hold / 1000.0)
    xlib.XUnmapWindow(display, cover)
    xlib.XDestroyWindow(display, cover)
    xlib.XSync(display, 0)


if "--lines" in sys.argv[6:]:
    for _ in sys.stdin:
        cover_once()
        print("uncovered", flush=True)
else:
    cover_once()
xlib.XCloseDisplay(display)
