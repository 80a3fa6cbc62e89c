#!/usr/bin/python3
"""A GTK window for the tests on every Wayland desktop, native on Wayland (GDK_BACKEND=wayland)
or on Xwayland.

usage: gtk_window.py --gtk 3|4 --title TITLE [--app-id ID] [--size WxH] [--min WxH] [--fixed]
                     [--maximized] [--fullscreen]

--min is the smallest size the window's content allows, so that the window takes that size when
asked for a smaller one, as a client does that chooses its own size; --fixed makes it not
resizable at all. A line "min WIDTH HEIGHT" on its standard input gives the content that smallest
size from then on, as an application whose content grew would. The window lives until its
standard input closes."""
import argparse
import sys

import gi

parser = argparse.ArgumentParser()
parser.add_argument('--gtk', choices=['3', '4'], default='3')
parser.add_argument('--title', required=True)
parser.add_argument('--app-id', default='local.ostrel.tests.GtkWindow')
parser.add_argument('--size', default='400x300')
parser.add_argument('--min')
parser.add_argument('--fixed', action='store_true')
parser.add_argument('--maximized', action='store_true')
parser.add_argument('--fullscreen', action='store_true')
options = parser.parse_args()

gi.require_version('Gtk', options.gtk + '.0')
from gi.repository import Gio, GLib, Gtk  # noqa: E402

width, height = (int(v) for v in options.size.split('x'))
GLib.set_prgname(options.app_id)
# A GtkApplication, as most GTK programs are: the Shell learns its application id from it.
application = Gtk.Application(application_id=options.app_id,
                              flags=Gio.ApplicationFlags.NON_UNIQUE)


label = None


def activate(app):
    global label
    window = Gtk.ApplicationWindow(application=app, title=options.title)
    window.set_default_size(width, height)
    label = Gtk.Label(label=options.title)
    if options.min:
        label.set_size_request(*(int(v) for v in options.min.split('x')))
    if options.gtk == '3':
        window.add(label)
    else:
        window.set_child(label)
    if options.fixed:
        window.set_resizable(False)
    if options.maximized:
        window.maximize()
    if options.fullscreen:
        window.fullscreen()
    if options.gtk == '3':
        window.show_all()
    else:
        window.present()


def ended(*_):
    application.quit()
    return False


def command(channel, condition):
    line = channel.readline()
    if not line:
        return ended()
    words = line.split()
    if len(words) == 3 and words[0] == 'min' and label is not None:
        label.set_size_request(int(words[1]), int(words[2]))
    return True


application.connect('activate', activate)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP | GLib.IOCondition.ERR, command)
application.run(sys.argv[:1])
