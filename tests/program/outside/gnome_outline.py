"""A restore on GNOME on Wayland as a person sees it: native Wayland windows go back to the
layout's places, and the outline the program draws around them (on Xwayland, where it can place
its overlays) shows over them on the Shell's screen."""

import signal
import unittest
import uuid

import ostrel_gnome
from ostrel_gnome import GnomeDesktop
from ostrel_outside import Rect, seed_layout, wait_for

# The windows' places in the layout, as fractions of the primary monitor's visible area.
WORK = {"local.ostrel.tests.gtk3": (0.10, 0.10, 0.35, 0.40),
        "local.ostrel.tests.gtk4": (0.55, 0.35, 0.35, 0.40)}


def band(rect, depth=4):
    """The strips just inside the rectangle's four edges, where the outline's rim lies (its glow
    goes further in)."""
    return [Rect(rect.x, rect.y, rect.width, depth),
            Rect(rect.x, rect.bottom - depth, rect.width, depth),
            Rect(rect.x, rect.y + depth, depth, rect.height - 2 * depth),
            Rect(rect.right - depth, rect.y + depth, depth, rect.height - 2 * depth)]


def rim_pixels(shot, rect, covered=()):
    """Pixels of the highlight's bright blue along the rectangle's edges (the desktop's background
    is a darker blue, the windows white and grey), leaving out those under the `covered`
    rectangles: the Shell may place the program's panel over a window's edge, and its blue
    Restore button is no rim."""
    def bright(x, y):
        r, _, b = shot.pixel(x, y)
        return b > 200 and r < 120 and b - r > 120
    return sum(1 for strip in band(rect)
               for y in range(strip.y, strip.bottom) for x in range(strip.x, strip.right)
               if not any(c.x <= x < c.right and c.y <= y < c.bottom for c in covered)
               and bright(x, y))


class RestoreOutline(unittest.TestCase):
    def test_native_windows_come_back_with_their_outline(self):
        with GnomeDesktop() as desktop:
            ostrel = desktop.start_ostrel()
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            layout = seed_layout(desktop.database_path, "Work", WORK)
            desktop.write_settings({"selectedLayoutID": layout})
            windows = [desktop.open_test_window("gtk3", "Notes", 500, 400),
                       desktop.open_test_window("gtk4", "Sketch", 500, 400)]
            desktop.move(windows[0], 900, 600, 420, 300)
            desktop.move(windows[1], 200, 500, 380, 280)

            ostrel = desktop.start_ostrel()
            ostrel.press("push button", "Restore layout")
            # Where the layout has them: the visible area is the monitor below the top bar.
            top = 32
            expected = {windows[0]: (192, top + round(0.10 * (1080 - top))),
                        windows[1]: (1056, top + round(0.35 * (1080 - top)))}
            def placed():
                frames = {w["id"]: w["frame"] for w in desktop.shell_windows()}
                if all(abs(frames[w][0] - x) <= 1 and abs(frames[w][1] - y) <= 1
                       for w, (x, y) in expected.items()):
                    # Stopped at once: a loaded machine can spend the outline's second and a
                    # half on the next few looks.
                    ostrel.send_signal(signal.SIGSTOP)
                    return True
                return False
            try:
                wait_for(placed, timeout=60, what="the windows at their places")
            except BaseException:
                ostrel.send_signal(signal.SIGCONT)
                raise

            # While the outline is up: its rim shows around each window. It fades in and goes
            # after a second and a half, which a loaded machine can spend on one look, so the
            # program is stopped while the Shell draws the screen: stopped, it neither fades nor
            # takes the outline down.
            frames = [Rect(*w["frame"]) for w in desktop.shell_windows() if w["id"] in expected]
            panel = [Rect(*w["frame"]) for w in desktop.shell_windows_of(ostrel.pid)
                     if w["title"] == "Ostrel"]
            def outlined():
                ostrel.send_signal(signal.SIGSTOP)
                # Each window's surroundings are read; the whole screen the rims were found on
                # is kept to look at.
                around = [desktop.shell_screenshot("gnome-restore-outline-%d" % i,
                                                   Rect(r.x - 8, r.y - 8, r.width + 16,
                                                        r.height + 16))
                          for i, r in enumerate(frames)]
                if all(rim_pixels(shot, rect, panel) > rect.width
                       for shot, rect in zip(around, frames)):
                    desktop.shell_screenshot("gnome-restore-outline-during", read=False)
                    return around
                ostrel.send_signal(signal.SIGCONT)
                return None
            try:
                wait_for(outlined, timeout=30, interval=0.2, what="the outline's rims")
            finally:
                ostrel.send_signal(signal.SIGCONT)
            def gone():
                desktop.shell_screenshot("gnome-restore-outline-after", read=False)
                around = [desktop.shell_screenshot("gnome-restore-outline-%d" % i,
                                                   Rect(r.x - 8, r.y - 8, r.width + 16,
                                                        r.height + 16))
                          for i, r in enumerate(frames)]
                return all(rim_pixels(shot, rect, panel) < rect.width // 4
                           for shot, rect in zip(around, frames))
            wait_for(gone, timeout=30, interval=0.5, what="the outline to go")
            ostrel.find(None, "2 restored")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_gnome.main()
