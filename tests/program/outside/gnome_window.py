"""The program on GNOME on Wayland, as a person meets it there: without a tray host its panel is
an ordinary window; with the AppIndicator extension its icon sits in the top bar and opens the
panel. Either way its windows live on Xwayland, reached through the program's extension."""

import unittest

import ostrel_gnome
import ostrel_outside
from ostrel_gnome import GnomeDesktop
from ostrel_outside import wait_for


class PanelAndTray(unittest.TestCase):
    def test_without_a_tray_host_the_panel_is_a_window(self):
        with GnomeDesktop() as desktop:
            ostrel = desktop.start_ostrel()
            panel = wait_for(lambda: [w for w in desktop.shell_windows_of(ostrel.pid)
                                      if w["title"] == "Ostrel"], what="the panel's window")[0]
            self.assertEqual(panel["client"], "x11")
            ostrel.find("push button", "Save Layout")
            # Access is there: no banner asks for anything.
            self.assertFalse(ostrel_gnome.showing(ostrel, "Recheck"))
            self.assertEqual(ostrel.foreign_texts(), [])
            desktop.shell_screenshot("gnome-panel-window")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_the_app_indicator_extension_hosts_the_tray_icon(self):
        with GnomeDesktop(app_indicator=True) as desktop:
            ostrel = desktop.start_ostrel()
            wait_for(lambda: desktop.indicators(), what="the icon in the top bar, its menu read")
            # In the tray, the panel waits for the person.
            self.assertFalse(desktop.shell_windows_of(ostrel.pid))
            # The AppIndicator extension opens the icon's menu on a click: the program's own
            # (Open Ostrel, Settings…, Quit Ostrel); its first item opens the panel. GNOME 50's
            # extension may read the menu once more a moment after it first read it (its items
            # seen going 4, 0, 1, 4), and a click meanwhile opens nothing: as a person would, the
            # test clicks again, on the icon as it stands then.
            clicked = []
            def menu_opened_by_a_click():
                icon = wait_for(lambda: desktop.indicators(),
                                what="the icon in the top bar, its menu read")[0]
                desktop.click(*icon.center())
                clicked.append(icon)
                try:
                    return wait_for(desktop.menu_open, timeout=5, what="the icon's menu")
                except ostrel_outside.Timeout:
                    return False
            wait_for(menu_opened_by_a_click, what="the icon's menu")
            icon = clicked[-1]
            desktop.keys(108, 28)  # evdev: Down, Return
            panel = wait_for(lambda: desktop.shell_windows_of(ostrel.pid), what="the panel")[0]
            # Placed against the icon, below the top bar, kept on the primary monitor: the frame
            # the Shell reports holds the panel's own soft shadow, which alone may reach past the
            # monitor's edge; the panel itself is drawn there once it has faded in.
            x, y, width, height = panel["frame"]
            self.assertLessEqual(abs((x + width) - icon.right), width)
            self.assertGreaterEqual(y, icon.bottom - 1)
            self.assertLessEqual(x + width, 1920 + 20)
            row = y + height // 2
            def drawn():
                shot = desktop.shell_screenshot("gnome-tray-panel")
                return shot.pixel(x + width - 40, row) != shot.pixel(2600, row)
            wait_for(drawn, what="the panel drawn")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_gnome.main()
