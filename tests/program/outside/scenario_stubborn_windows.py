"""Windows whose applications have the last word: staged clients answer the restore's move each
in their own way (put the window back at once, after answering a ping, 300 ms later without
taking part in pings, minimize it, send it to another desktop) and a real GTK 3 window puts its
size back 100 ms later. None of them may read "Restored": the result names what happened to each,
the panel's rows say the same, and the windows stand where the rows say. Under openbox and under
xfwm4 with its compositor."""

import os
import subprocess
import unittest

import ostrel_outside
from ostrel_outside import TEST_CLIENT, Desktop, wait_for, within

SAVE_CURRENT_WINDOWS = os.environ.get("OSTREL_SAVE_CURRENT_WINDOWS", "")
GTK_WINDOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_stubborn_window.py")

SIZE = (420, 300)
MOVED_SIZE = (360, 260)
FAILED, ADJUSTED = "Failed", "Adjusted by app"
MOVED_BACK = "The app put the window back"

# The staged clients: their class (and name), the test client's options, and what the result says.
STAGED = [
    ("PutsBack", ["--keep-place", "--keep-size"], FAILED, MOVED_BACK),
    ("PingThenBack", ["--keep-place", "--keep-size", "--answer-lag", "100"], FAILED, MOVED_BACK),
    ("LateBack", ["--no-ping", "--keep-place", "--keep-size", "--answer-lag", "300"], FAILED,
     MOVED_BACK),
    ("Minimizes", ["--minimizes", "--answers", "1"], FAILED, "The window was minimized"),
    ("LeavesDesktop", ["--leaves-for", "1", "--answers", "1"], FAILED,
     "The window is no longer on the active desktop"),
]
GTK_NAME = "Sizekeeper"  # GTK writes WM_CLASS from its program name, capitalized
GTK_RESULT = (ADJUSTED, "The app adjusted the position or size.")


def name_of(node):
    """The accessible's name, or None for one that went away since the tree was read (the panel
    lays its rows out again as the result opens): as the walk itself, it reads nothing any more."""
    try:
        return node.name
    except Exception:  # a widget that went away while the tree was read
        return None


def saved_place(index):
    """Where a window stands when the layout is saved: a grid on the primary monitor (root
    1280..3200)."""
    return 1360 + 560 * (index % 3), 80 + 420 * (index // 3)


def moved_place(index):
    """Where the user puts it afterwards: on the left monitor (root 0..1280), smaller."""
    return 40 + 200 * (index % 3), 60 + 300 * (index // 3)


class Staged:
    """One staged client's process and window."""

    def __init__(self, desktop, args):
        self.process = desktop.spawn(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        line = self.process.stdout.readline().strip()
        if not line:
            raise RuntimeError("no window from " + " ".join(args))
        self.window = int(line, 0)

    def hold(self):
        self.process.stdin.write("hold\n")
        self.process.stdin.flush()
        while True:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the staged client ended before it held its window")
            if line.strip() == "held":
                return


class StubbornWindows(unittest.TestCase):
    def run_scenario(self, desktop, picture):
        desktop.write_settings({"restoreFlashEnabled": "false"})
        clients = {}
        for index, (name, options, _, _) in enumerate(STAGED):
            x, y = saved_place(index)
            clients[name] = Staged(desktop, [TEST_CLIENT, "--class", "%s,%s" % (name.lower(), name),
                                             "--title", name, "--geometry",
                                             "%dx%d+%d+%d" % (SIZE + (x, y))] + options)
        x, y = saved_place(len(STAGED))
        clients[GTK_NAME] = Staged(desktop, ["/usr/bin/python3", GTK_WINDOW, GTK_NAME.lower(),
                                             str(SIZE[0]), str(SIZE[1]), str(x), str(y)])
        for client in clients.values():
            wait_for(lambda c=client: hex(c.window) in desktop.run(
                ["xprop", "-root", "_NET_CLIENT_LIST"], check=False).stdout,
                what="the window manager to manage every staged window")
        for index, client in enumerate(clients.values()):
            x, y = saved_place(index)
            wait_for(lambda c=client, x=x, y=y: self.near(desktop.window_geometry(c.window),
                                                          (x, y) + SIZE, 60),
                     what="each staged window at its first place")
        saved = {name: desktop.window_geometry(c.window) for name, c in clients.items()}
        desktop.run([SAVE_CURRENT_WINDOWS, "Stubborn"], timeout=120)

        for index, client in enumerate(clients.values()):
            x, y = moved_place(index)
            desktop.xdotool("windowsize", client.window, *MOVED_SIZE)
            desktop.xdotool("windowmove", client.window, x, y)
        for client in clients.values():
            wait_for(lambda c=client: self.near(desktop.window_geometry(c.window),
                                                (0, 0) + MOVED_SIZE, 4, size_only=True),
                     what="each staged window moved by the user")
        moved = {name: desktop.window_geometry(c.window) for name, c in clients.items()}
        for client in clients.values():
            client.hold()

        ostrel = self.start_ostrel(desktop)
        ostrel.press("push button", "Restore layout")
        expected = {name: (word, detail) for name, _, word, detail in STAGED}
        expected[GTK_NAME] = GTK_RESULT
        try:
            for name, (word, detail) in expected.items():
                row = ostrel.find(None, "%s, %s" % (name, word), timeout=60)
                self.assertIsNotNone(within(row, None, detail),
                                     "%s's row does not say “%s”" % (name, detail))
            summary = ostrel.press("push button", "Last result: 1 adjusted · 5 failed")
            wait_for(lambda: summary.description == "Expanded", what="the result's rows to open")
        except AssertionError as error:
            raise AssertionError("%s; the program's log:\n%s" % (error, self.log_of(ostrel))) from None
        self.assertFalse([name for name in map(name_of, ostrel.accessibles(None))
                          if name and name.endswith(", Restored")])

        # The windows stand where the rows say.
        for name in ("PutsBack", "PingThenBack", "LateBack"):
            self.assertTrue(self.near(desktop.window_geometry(clients[name].window),
                                      self.rect(moved[name]), 4),
                            "%s is not back where the user put it" % name)
        self.assertIn("Iconic", desktop.window_property(clients["Minimizes"].window, "WM_STATE"))
        self.assertTrue(desktop.window_property(clients["LeavesDesktop"].window,
                                                "_NET_WM_DESKTOP").endswith("= 1"))
        gtk = desktop.window_geometry(clients[GTK_NAME].window)
        self.assertEqual((gtk.width, gtk.height), (moved[GTK_NAME].width, moved[GTK_NAME].height))
        self.assertFalse(self.near(gtk, self.rect(moved[GTK_NAME]), 4))
        self.assertFalse(self.near(gtk, self.rect(saved[GTK_NAME]), 4))
        # The rows as a person reads them, opened once the panel stands still.
        previous = None
        for _ in range(100):
            shot = desktop.screenshot()
            if previous is not None and shot._data == previous._data:
                break
            previous = shot
        shot.save(picture)

        try:
            ostrel.press("push button", "Quit Ostrel")
        except AssertionError as error:
            raise AssertionError("%s; the program's log:\n%s" % (error, self.log_of(ostrel))) from None
        self.assertEqual(ostrel.wait_for_exit(), 0)

    @staticmethod
    def rect(geometry):
        return geometry.x, geometry.y, geometry.width, geometry.height

    @staticmethod
    def near(geometry, place, tolerance, size_only=False):
        if geometry is None:
            return False
        values = (geometry.x, geometry.y, geometry.width, geometry.height)
        pairs = list(zip(values, place))[2:] if size_only else zip(values, place)
        return all(abs(a - b) <= tolerance for a, b in pairs)

    def start_ostrel(self, desktop):
        path = os.path.join(desktop.folder, "ostrel.log")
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
            return log.read()[-6000:]

    def test_under_openbox_none_reads_restored(self):
        with Desktop(tray=False) as desktop:
            self.run_scenario(desktop, "stubborn-windows-openbox")

    def test_under_a_compositor_none_reads_restored(self):
        with Desktop(tray=False, window_manager=False) as desktop:
            desktop.start_compositing_window_manager()
            self.run_scenario(desktop, "stubborn-windows-compositor")


if __name__ == "__main__":
    ostrel_outside.main()
