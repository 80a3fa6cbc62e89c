"""Outside tests of the real `ostrel` executable on a private headless GNOME Shell.

Like the X11 desktop of ostrel_outside.py, with GNOME on Wayland underneath: the session comes
from the gnome test harness through its launcher (GnomeLauncher.cpp), which prints where the
session's buses, Xwayland and folders are and then takes commands (screenshots, the Shell's
windows, test windows, clicks and keys through Mutter). The program runs as on a GNOME desktop:
WAYLAND_DISPLAY and XDG_SESSION_TYPE say Wayland, GNOME Shell is on the session bus, and the
program's own windows go to Xwayland, which only processes inside the session's namespace reach
(every process of the desktop is started there with nsenter).

A scenario is a file named `gnome_<what>.py` here (the CTest test `program_gnome_<what>`, labels
program and gnome), a plain `unittest` module that hands over to `ostrel_gnome.main()`.
"""

import json
import os
import struct
import subprocess
import sys
import zlib

import ostrel_outside
from ostrel_outside import Desktop, Ostrel, Rect, wait_for

LAUNCHER = os.environ.get("OSTREL_GNOME_LAUNCHER", "")
SKIP = 77


def main():
    """Runs the scenario as ostrel_outside.main does; where no headless GNOME Shell can run, the
    whole scenario reports itself skipped."""
    if len(sys.argv) == 1:
        probe = subprocess.run(["gnome-shell", "--version"], capture_output=True, check=False)
        if probe.returncode != 0 or os.geteuid() != 0:
            print("SKIPPED: no headless GNOME Shell here (gnome-shell, and root for its namespace)")
            sys.exit(SKIP)
    ostrel_outside.main()


def showing(ostrel, name):
    """Its accessibles of this name that are on screen now (the hidden ones are on the bus too)."""
    import pyatspi  # pylint: disable=import-outside-toplevel
    return [node for node in ostrel.accessibles(None, name)
            if node.getState().contains(pyatspi.STATE_SHOWING)]


def decode_png(data):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG without interlace,
    as the Shell writes its screenshots."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at = 8
    idat = b""
    width = height = channels = 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("a PNG of another kind")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    at = 0
    for _ in range(height):
        kind = raw[at]
        line = bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                nearest = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class ShellScreenshot:
    """The screen (or a rectangle of it, at `origin`) as the Shell drew it; pixels are read in
    the Shell's coordinates."""

    def __init__(self, path, origin=(0, 0)):
        self.path = path
        self.x, self.y = origin
        with open(path, "rb") as image:
            self.width, self.height, self.rows = decode_png(image.read())

    def pixel(self, x, y):
        return self.rows[y - self.y][x - self.x]

    def pixels(self, rect):
        return [self.rows[y - self.y][x - self.x]
                for y in range(max(rect.y, self.y), min(rect.bottom, self.y + self.height))
                for x in range(max(rect.x, self.x), min(rect.right, self.x + self.width))]


class GnomeDesktop(Desktop):
    """A private GNOME Shell: Wayland with Xwayland, two monitors (Meta-0 1920 x 1080 at 0,0, the
    primary, Meta-1 1280 x 1024 right of it), its own buses, home and runtime folder. The program's
    extension is `extension`: "enabled" (installed and turned on),
    "disabled" (installed, off) or "missing"; `app_indicator` turns on the AppIndicator
    extension, which hosts StatusNotifier icons in the top bar."""

    def __init__(self, extension="enabled", app_indicator=False):
        super().__init__(tray="appindicator" if app_indicator else False)
        self.extension = extension
        self.app_indicator = app_indicator
        self.namespace = None

    def _start(self):
        for name, path in (("OSTREL_EXECUTABLE", ostrel_outside.EXECUTABLE),
                           ("OSTREL_GNOME_LAUNCHER", LAUNCHER)):
            if not path or not os.access(path, os.X_OK):
                raise RuntimeError(name + " does not name an executable (run through CTest)")
        args = [LAUNCHER, "--extension", self.extension]
        if self.app_indicator:
            args.append("--app-indicator")
        self._launcher = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                          text=True, bufsize=1)
        words = self._launcher.stdout.readline().split()
        if not words or words[0] != "READY":
            raise RuntimeError("the GNOME Shell did not start: " + " ".join(words))
        facts = dict(word.split("=", 1) for word in words[1:])
        self.namespace = facts["namespace"]
        self.display = facts["display"]
        home = facts["home"]
        runtime = facts["runtime"]
        self.env = ostrel_outside.desktop_environment(
            home, runtime, os.path.join(runtime, "system_bus"), XDG_SESSION_TYPE="wayland",
            XDG_CURRENT_DESKTOP="GNOME", WAYLAND_DISPLAY=facts["wayland"], DISPLAY=self.display,
            XAUTHORITY=facts["xauthority"], DBUS_SESSION_BUS_ADDRESS=facts["bus"])
        # The accessibility bus runs before any program, as in a GNOME session: asking for its
        # address starts it. This process, the tests' accessibility client, is told the address
        # outright: it is outside the session's namespace, where DISPLAY names another X server
        # (if any), whose root window may name another accessibility bus.
        answer = Desktop.run(self, ["dbus-send", "--session", "--print-reply",
                                    "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"]).stdout
        os.environ["AT_SPI_BUS_ADDRESS"] = answer.split('"')[1]
        wait_for(lambda: self._bus_has("org.a11y.Bus"), what="the accessibility bus")
        # Clicks and keys come through a remote desktop session, which the Shell shows in its
        # top bar: it is there from the start, so that nothing there moves later.
        self._command("input")

    def close(self):
        # The session's folder goes with the launcher.
        self.folder = None
        Desktop.close(self)

    # Processes run inside the session's namespace, where its Xwayland is; in a chroot (a
    # Debian root the tests run in) they keep it, as the namespace's own process does.
    def _inside(self, args):
        return (["nsenter", "--target", self.namespace, "--mount", "--net", "--root",
                 "--wd=" + os.getcwd(), "--"] + list(args))

    def spawn(self, args, stdout=subprocess.DEVNULL, extra_env=None, quiet=False,
              stdin=subprocess.DEVNULL, stderr=None):
        return Desktop.spawn(self, self._inside(args), stdout=stdout, extra_env=extra_env,
                             quiet=quiet, stdin=stdin, stderr=stderr)

    def run(self, args, check=True, timeout=30, extra_env=None):
        return Desktop.run(self, self._inside(args), check=check, timeout=timeout,
                           extra_env=extra_env)

    def tray_host_geometry(self):
        return None

    def _bus_has(self, name):
        result = Desktop.run(self, ["dbus-send", "--session", "--print-reply",
                                    "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus.NameHasOwner", "string:" + name],
                             check=False)
        return "boolean true" in result.stdout

    # --- the launcher's commands --------------------------------------------------------------

    def shell_windows(self):
        """The Shell's windows: [{id, title, pid, client, frame [x, y, w, h], ...}]."""
        return json.loads(self._command("windows"))

    def shell_windows_of(self, pid):
        return [w for w in self.shell_windows() if w["pid"] == pid]

    def open_test_window(self, kind, title, width=400, height=300):
        """A test window ("gtk3", "gtk4", "qt": native on Wayland; "x11"), once the Shell shows
        it; its id."""
        return int(self._command("window %s %d %d %s" % (kind, width, height, title)))

    def open_app_window(self, kind, app_id, title, width=400, height=300):
        """A GTK window ("gtk3", "gtk4") of the application `app_id`, once the Shell shows it;
        its id."""
        return int(self._command("app-window %s %s %d %d %s" % (kind, app_id, width, height,
                                                                 title)))

    def focus(self, window):
        self._command("focus %d" % window)

    def monitors(self):
        """The monitors: [{index, connector, frame [x, y, w, h], scale, primary, ...}]."""
        return json.loads(self._command("monitors"))

    def apply_monitors(self, *placements):
        """Lays the monitors out, each (connector, x, y, scale, primary); one left out is off."""
        self._command("apply-monitors " + " ".join(
            "%s,%d,%d,%g,%d" % (c, x, y, scale, 1 if primary else 0)
            for c, x, y, scale, primary in placements))

    def move(self, window, x, y, width, height):
        self._command("move %d %d %d %d %d" % (window, x, y, width, height))

    def click(self, x, y, button=1):
        self._command("click %d %d" % (x, y))

    def keys(self, *codes):
        self._command("keys " + " ".join(str(code) for code in codes))

    def indicators(self):
        """The icons a click opens the menu of: laid out (an icon the Shell has not laid out yet
        has no size), their menu read from their program."""
        return [Rect(*r[:4]) for r in json.loads(self._command("indicators"))
                if len(r) == 5 and all(isinstance(v, int) for v in r) and r[2] > 0 and r[3] > 0
                and r[4] > 0]

    def menu_open(self):
        return self._command("menu-open") == "yes"

    def extension_info(self, uuid="ostrel@local.ostrel.app"):
        """What GNOME Shell says of an extension (`gnome-extensions info`): {"Path": ...,
        "State": ...}, empty when it does not know it."""
        output = self.run(["gnome-extensions", "info", uuid], check=False).stdout
        return dict(line.strip().split(": ", 1) for line in output.splitlines() if ": " in line)

    def restart_shell(self):
        """A new login: the Shell (and so Xwayland and every window on it) starts again."""
        facts = dict(word.split("=", 1) for word in self._command("restart-shell").split())
        self.display = self.env["DISPLAY"] = facts["display"]
        self.env["XAUTHORITY"] = facts["xauthority"]

    def shell_screenshot(self, name, rect=None, read=True):
        """The screen as the Shell draws it (or the rectangle of it), kept under `name` in the
        screenshots folder (the Shell must be able to write there: not in this process's /tmp,
        which is not the session's)."""
        folder = ostrel_outside.SCREENSHOTS or os.path.join(os.getcwd(), "screenshots")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name + ".png")
        if rect is None:
            self._command("screenshot " + path)
            return ShellScreenshot(path) if read else path
        self._command("screenshot-area %d %d %d %d %s"
                      % (rect.x, rect.y, rect.width, rect.height, path))
        return ShellScreenshot(path, (rect.x, rect.y)) if read else path
