#!/usr/bin/python3
"""The band a panel keeps free along an edge of a monitor, reserved on Wayland as Plasma's panel
reserves it: a layer-shell surface (gtk-layer-shell, called through its C interface) with an
exclusive zone. The StatusNotifier host's bar is an X11 dock whose strut KWin 6.7 no longer
counts on Wayland (KWin 5.27 to 6.3 still did), so on KWin this band, under the bar, is what takes
the bar's pixels out of the work area there as on a Plasma desktop.

    wayland_band.py top|bottom HEIGHT X Y
    wayland_band.py check

X Y: a point of the monitor (logical coordinates). Prints "ready" once the surface is shown and
stays until it is ended, or "unsupported" and ends where the compositor or the machine has no
layer shell. "check" only prints "supported" or "unsupported"."""
import ctypes
import ctypes.util
import os
import sys

import gi

# A layer shell is Wayland's; GTK is not to fall back to X11.
os.environ["GDK_BACKEND"] = "wayland"
gi.require_version('Gtk', '3.0')
gi.require_version('Gdk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

# gtk-layer-shell's enums, as its header numbers them.
LAYER_BOTTOM = 1
EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM = 0, 1, 2, 3


def layer_shell():
    name = ctypes.util.find_library("gtk-layer-shell") or "libgtk-layer-shell.so.0"
    try:
        library = ctypes.CDLL(name)
    except OSError:
        return None
    for function, arguments in (("gtk_layer_is_supported", []),
                                ("gtk_layer_init_for_window", [ctypes.c_void_p]),
                                ("gtk_layer_set_layer", [ctypes.c_void_p, ctypes.c_int]),
                                ("gtk_layer_set_anchor",
                                 [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]),
                                ("gtk_layer_set_exclusive_zone", [ctypes.c_void_p, ctypes.c_int]),
                                ("gtk_layer_set_monitor", [ctypes.c_void_p, ctypes.c_void_p]),
                                ("gtk_layer_set_namespace", [ctypes.c_void_p, ctypes.c_char_p])):
        if not hasattr(library, function):
            return None
        getattr(library, function).argtypes = arguments
    library.gtk_layer_is_supported.restype = ctypes.c_int
    return library


def pointer(gobject):
    """The C object behind a PyGObject wrapper."""
    get = ctypes.pythonapi.PyCapsule_GetPointer
    get.restype = ctypes.c_void_p
    get.argtypes = [ctypes.py_object, ctypes.c_char_p]
    return get(gobject.__gpointer__, None)


def main():
    library = layer_shell()
    supported = (library is not None and Gdk.Display.get_default() is not None
                 and library.gtk_layer_is_supported())
    if sys.argv[1:] == ["check"]:
        print("supported" if supported else "unsupported", flush=True)
        return
    if not supported:
        print("unsupported", flush=True)
        return
    edge, height, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    window = Gtk.Window(title="Reserved band")
    window.set_size_request(-1, height)
    native = pointer(window)
    library.gtk_layer_init_for_window(native)
    library.gtk_layer_set_namespace(native, b"panel")
    library.gtk_layer_set_layer(native, LAYER_BOTTOM)
    for side in (EDGE_LEFT, EDGE_RIGHT, EDGE_TOP if edge == "top" else EDGE_BOTTOM):
        library.gtk_layer_set_anchor(native, side, 1)
    library.gtk_layer_set_exclusive_zone(native, height)
    monitor = Gdk.Display.get_default().get_monitor_at_point(x, y)
    if monitor is not None:
        library.gtk_layer_set_monitor(native, pointer(monitor))
    window.connect("map-event", lambda *_: print("ready", flush=True) and False)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
