#!/usr/bin/python3
"""A GTK 3 window that puts its size back, as an application that sizes its own window does:
gtk_stubborn_window.py NAME WIDTH HEIGHT X Y. NAME is its program name (its WM_CLASS is NAME and
NAME capitalized). It prints its X window id once shown. Told "hold" on its standard input, it
keeps the size it has then: whenever its size changes, it asks for that size again through GDK
100 ms later, and says "held" once it holds."""
import sys

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('GdkX11', '3.0')
from gi.repository import GLib  # noqa: E402

name, width, height, x, y = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
# Before GTK starts: it names the window's class from it then.
GLib.set_prgname(name)
from gi.repository import GdkX11, Gtk  # noqa: E402,F401  (GdkX11 gives get_xid)

LAG_MS = 100

window = Gtk.Window(title=name)
window.set_default_size(width, height)
window.move(x, y)
window.add(Gtk.Label(label=name))
window.connect('destroy', Gtk.main_quit)
state = {'held': None, 'due': None}


def put_back():
    state['due'] = None
    if state['held']:
        window.resize(*state['held'])
    return False


def on_configure(_widget, event):
    held = state['held']
    if held and (event.width, event.height) != held and state['due'] is None:
        state['due'] = GLib.timeout_add(LAG_MS, put_back)
    return False


def on_input(source, _condition):
    line = source.readline()
    if not line:
        Gtk.main_quit()
        return False
    if line.strip() == 'hold':
        state['held'] = tuple(window.get_size())
        print('held', flush=True)
    return True


def on_map(_widget, _event):
    print('0x%x' % window.get_window().get_xid(), flush=True)
    return False


window.connect('configure-event', on_configure)
window.connect('map-event', on_map)
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
window.show_all()
Gtk.main()
