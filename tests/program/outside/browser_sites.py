"""What the outside scenarios of browser windows share: two local sites, where the windows stand,
and the steps of saving a layout of them from the save window."""

import http.server
import os
import threading

from ostrel_outside import descendants, press, wait_for, within

# Where the two windows stand when the layout is saved (client windows, root coordinates).
LEFT_PLACE = (1300, 60)
RIGHT_PLACE = (2300, 380)
SIZE = (860, 620)

PAGE = b"<!DOCTYPE html><html><head><title>Ostrel test page</title></head><body><p>A page.</p></body></html>"


class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):  # pylint: disable=invalid-name
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def log_message(self, *args):
        pass


class Sites:
    """One page on a free port of this machine's loopback, reached as 127.0.0.1 and as localhost."""

    def __enter__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False

    def address(self, host):
        return "http://%s:%d/" % (host, self.port)


def place_window(desktop, window, x, y):
    """Puts the window's frame at (x, y), root coordinates, at the layout's size; returns where
    its client window stands then."""
    seen = []

    def placed():
        geometry = desktop.window_geometry(window)
        seen[:] = [geometry]
        # The client sits inside the window manager's frame: right of and below its corner.
        return geometry if ((geometry.width, geometry.height) == SIZE
                            and 0 <= geometry.x - x <= 10 and 0 <= geometry.y - y <= 40) else None

    # A new profile's first window opens maximized, and the browser may still be settling
    # its size when it is first asked: asked again until it stays.
    for _ in range(6):
        desktop.run(["wmctrl", "-i", "-r", str(window), "-b",
                     "remove,maximized_vert,maximized_horz"])
        desktop.xdotool("windowsize", window, *SIZE)
        desktop.xdotool("windowmove", window, x, y)
        try:
            return wait_for(placed, timeout=5, what="the window at its place")
        except AssertionError:
            continue
    raise AssertionError("the window did not stay at its place: it stands at %s" % seen)


def stands_at(desktop, window, place):
    """Whether the window's client stands where `place` says, within 4 pixels."""
    geometry = desktop.window_geometry(window)
    return all(abs(a - b) <= 4 for a, b in ((geometry.x, place.x), (geometry.y, place.y),
                                            (geometry.width, place.width),
                                            (geometry.height, place.height)))


def accessibility_client(desktop):
    """The accessibility client (pyatspi) on the desktop's bus."""
    # It reads the bus address once, when it is first used.
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = desktop.env["DBUS_SESSION_BUS_ADDRESS"]
    os.environ["DISPLAY"] = desktop.display
    import pyatspi  # pylint: disable=import-outside-toplevel
    return pyatspi


class SiteLayouts:
    """The steps of a scenario (a unittest.TestCase) that saves a layout of browser windows."""

    def save(self, ostrel, labels, picture=None):
        """Captures, checks the save window's rows by their windows' labels and saves."""
        ostrel.press("push button", "Save Layout")
        window = ostrel.find("filler", "Save Layout")  # Qt shows a window as a filler
        for label in set(labels):
            try:
                wait_for(lambda label=label: len(descendants(window, "push button",
                                                             "Remove " + label))
                         == labels.count(label), what="the rows of " + label)
            except AssertionError as error:
                rows = [node.name for node in descendants(window, "push button")]
                raise AssertionError("%s; the rows: %s; the program's log:\n%s"
                                     % (error, rows, self.log_of(ostrel))) from None
        if picture:
            ostrel.desktop.screenshot().save(picture)
        field = wait_for(lambda: within(window, "text", "Name"), what="the name field")
        field.queryEditableText().setTextContents("Two sites")
        save = within(window, "push button", "Save Layout")
        pyatspi = accessibility_client(ostrel.desktop)
        wait_for(lambda: save.getState().contains(pyatspi.STATE_ENABLED),
                 what="the save button to be enabled")
        press(save)
        wait_for(lambda: not ostrel.accessibles("filler", "Save Layout"),
                 what="the save window to close")

    def start_ostrel(self, desktop):
        """The program, telling what it decides about windows (no addresses or titles) in a log
        that a failure shows."""
        path = os.path.join(desktop.folder, "ostrel-%d.log" % len(os.listdir(desktop.folder)))
        log = open(path, "w", encoding="utf-8")  # pylint: disable=consider-using-with
        self.addCleanup(log.close)
        ostrel = desktop.start_ostrel(
            extra_env={"QT_LOGGING_RULES": "ostrel.x11.debug=true;ostrel.restore.debug=true"},
            stderr=log)
        ostrel.log_path = path
        return ostrel

    @staticmethod
    def log_of(ostrel):
        with open(ostrel.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()[-4000:]

    def save_and_start_again(self, desktop, labels, picture=None):
        """Saves the layout from the save window and starts the program anew: a program that
        saved the windows itself would remember them, and this is about finding them again."""
        ostrel = self.start_ostrel(desktop)
        self.save(ostrel, labels, picture)
        ostrel.press("push button", "Quit Ostrel")
        self.assertEqual(ostrel.wait_for_exit(), 0)
        return self.start_ostrel(desktop)
