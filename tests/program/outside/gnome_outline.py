"""A restore on GNOME on Wayland as a person sees it: native Wayland windows go back to the
layout's places, and the outline the program draws around them (on Xwayland, where it can place
its overlays) shows over them on the Shell's screen."""

import signal
import unittest
import uuid

import ostrel_gnome
from ostrel_gnome import GnomeDesktop
from ostrel_outside import Rect, seed_layout, wait_for

# The opacity of an X window that shows whole (_NET_WM_WINDOW_OPACITY).
FULL = 0xFFFFFFFF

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


def opacity(desktop, window):
    """The window's opacity as Qt sets it for a fade, FULL without one; None when it is gone."""
    text = desktop.window_property(window, "_NET_WM_WINDOW_OPACITY")
    if "=" in text:
        return int(text.split("=")[1])
    return FULL if "not found" in text else None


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

            # The outline fades in, stays for about a second and goes, by the clock: a program
            # stopped while it shows finds it overdue when it goes on. So it is stopped only once
            # each panel of the outline shows whole (its window's opacity full), and looked at
            # while it stays stopped: then the Shell draws what it shows until it goes on, however
            # long the looks take.
            def shown_whole():
                overlays = ostrel.overlays()
                return (len(overlays) == len(expected)
                        and all(opacity(desktop, w) == FULL for w in overlays))
            def stopped_shown_whole():
                if not shown_whole():
                    return False
                ostrel.send_signal(signal.SIGSTOP)
                if shown_whole():
                    return True
                ostrel.send_signal(signal.SIGCONT)
                return False
            try:
                wait_for(stopped_shown_whole, timeout=60, interval=0.05,
                         what="the outline shown whole")
                frames = {w["id"]: w["frame"] for w in desktop.shell_windows()}
                for w, (x, y) in expected.items():
                    self.assertLessEqual(abs(frames[w][0] - x), 1, frames[w])
                    self.assertLessEqual(abs(frames[w][1] - y), 1, frames[w])
                frames = [Rect(*frames[w]) for w in expected]
                panel = [Rect(*w["frame"]) for w in desktop.shell_windows_of(ostrel.pid)
                         if w["title"] == "Ostrel"]
                def outlined():
                    # Each window's surroundings are read; the whole screen the rims were found
                    # on is kept to look at.
                    around = [desktop.shell_screenshot("gnome-restore-outline-%d" % i,
                                                       Rect(r.x - 8, r.y - 8, r.width + 16,
                                                            r.height + 16))
                              for i, r in enumerate(frames)]
                    if all(rim_pixels(shot, rect, panel) > rect.width
                           for shot, rect in zip(around, frames)):
                        desktop.shell_screenshot("gnome-restore-outline-during", read=False)
                        return around
                    return None
                wait_for(outlined, timeout=20, interval=0.2, what="the outline's rims")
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
