"""Where the program's panel stands on a desktop with a bar along the bottom or the left of the
primary monitor (tint2, which reserves its edge): at one and a half times the text size, where Qt
rounds places and sizes, the tray panel opens beside the bar, never a pixel under it, and the
settings window, tall with large text, stands wholly beside the bar too, moved rather than cut."""

import shutil
import unittest

import ostrel_outside
from ostrel_outside import Desktop, Rect, wait_for

PRIMARY = Rect(1280, 0, 1920, 1080)
BAR = 36


class Placement(unittest.TestCase):
    def with_bar(self, position, area, name):
        """A tint2 bar at `position` of the primary monitor (`area` is what it leaves); the
        program at one and a half times the text size opens its panel from the bar's tray and
        its settings window."""
        if not shutil.which("tint2"):
            self.skipTest("tint2 is not installed")
        with Desktop(tray=False) as desktop:
            desktop.start_tint2(size=BAR, position=position)
            desktop.publish_xsettings(Gtk_FontName="Sans 15")
            ostrel = desktop.start_ostrel()

            icon = wait_for(lambda: self.icon_of(desktop, ostrel), what="the tray icon")
            desktop.click(*icon.center())
            # The icon's own window in tint2's tray is the program's too: the panel is any other.
            panel = wait_for(lambda: next((w for w in ostrel.windows()
                                           if not self.is_icon(desktop, w)), None),
                             what="the panel")
            geometry = desktop.window_geometry(panel)
            try:
                self.assertTrue(area.contains(geometry), "the panel %r outside %r" % (geometry, area))
            finally:
                desktop.screenshot().save("placement-%s-panel" % name)

            before = set(ostrel.windows())
            ostrel.press("push button", "Settings…")
            settings = wait_for(lambda: next(iter(set(ostrel.windows()) - before), None),
                                what="the settings window")
            for page in ("General", "Storage"):
                ostrel.press("page tab", page)
                rect = desktop.window_geometry(settings)
                wait_for(lambda: desktop.screenshot(rect).is_painted(rect),
                         what="the settings window to be painted")
                # Wholly beside the bar, read until openbox has placed it.
                try:
                    wait_for(lambda: area.contains(desktop.window_frame(settings)),
                             what="the settings window inside %r" % (area,))
                finally:
                    desktop.screenshot().save("placement-%s-settings-%s" % (name, page.lower()))
            desktop.key("Escape")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def is_icon(self, desktop, window):
        """Whether this is the program's icon in tint2's tray: its own small window (or gone)."""
        geometry = desktop.window_geometry(window, check=False)
        return not geometry or (geometry.width <= 48 and geometry.height <= 48)

    def icon_of(self, desktop, ostrel):
        """Where the program's icon stands in tint2's tray."""
        for window in desktop.windows_of(ostrel.pid):
            if self.is_icon(desktop, window):
                geometry = desktop.window_geometry(window, check=False)
                if geometry:
                    return geometry
        return None

    def test_windows_stand_above_a_bottom_panel(self):
        self.with_bar("bottom center horizontal",
                      Rect(PRIMARY.x, PRIMARY.y, PRIMARY.width, PRIMARY.height - BAR), "bottom")

    def test_windows_stand_beside_a_left_panel(self):
        self.with_bar("center left vertical",
                      Rect(PRIMARY.x + BAR, PRIMARY.y, PRIMARY.width - BAR, PRIMARY.height), "left")


if __name__ == "__main__":
    ostrel_outside.main()
