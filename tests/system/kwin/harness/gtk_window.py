#!/usr/bin/python3
"""A plain GTK window for the KWin tests: gtk_window.py VERSION TITLE APP_ID WIDTH HEIGHT.
VERSION is 3 or 4; GDK_BACKEND says where it shows (wayland in these tests). A line
"min WIDTH HEIGHT" on its standard input gives the window that minimum size from then on, as an
application whose content grew would."""
import sys

import gi

version, title, app_id, width, height = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
gi.require_version('Gtk', version + '.0')
from gi.repository import GLib, Gtk  # noqa: E402

GLib.set_prgname(app_id)
label = Gtk.Label(label=title)


def command(channel, condition):
    line = channel.readline()
    if not line:
        return False  # the test let go of it: it stays as it is
    words = line.split()
    if len(words) == 3 and words[0] == 'min':
        label.set_size_request(int(words[1]), int(words[2]))
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, command)
if version == '3':
    window = Gtk.Window(title=title)
    window.set_default_size(width, height)
    window.add(label)
    window.connect('destroy', Gtk.main_quit)
    window.show_all()
    Gtk.main()
else:
    loop = GLib.MainLoop()
    window = Gtk.Window(title=title)
    window.set_default_size(width, height)
    window.set_child(label)
    window.connect('close-request', lambda *_: loop.quit())
    window.present()
    loop.run()
