#!/usr/bin/python3
"""A plain GTK window for the KWin tests: gtk_window.py VERSION TITLE APP_ID WIDTH HEIGHT.
VERSION is 3 or 4; GDK_BACKEND says where it shows (wayland in these tests)."""
import sys

import gi

version, title, app_id, width, height = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
gi.require_version('Gtk', version + '.0')
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname(app_id)
if version == '3':
    window = Gtk.Window(title=title)
    window.set_default_size(width, height)
    window.add(Gtk.Label(label=title))
    window.connect('destroy', Gtk.main_quit)
    window.show_all()
    Gtk.main()
else:
    loop = GLib.MainLoop()
    window = Gtk.Window(title=title)
    window.set_default_size(width, height)
    window.set_child(Gtk.Label(label=title))
    window.connect('close-request', lambda *_: loop.quit())
    window.present()
    loop.run()
