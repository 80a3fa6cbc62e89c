"""The tray, under an XEmbed host (trayer or stalonetray) and a StatusNotifier host (the tests'
own): clicking the icon opens the panel next to it, clicking elsewhere or Escape hides it, also
after an alert it asked was answered; a window it opens makes it step aside; the icon's menu holds the panel's commands; a later start
opens the panel where the tray placed it; and the icon reads on a light and a dark panel."""

import time
import unittest

import ostrel_outside
from ostrel_outside import Desktop, Rect, contrast, glyph_contrast, seed_layout, wait_for


# The shell's guard against reopening the panel with the click that closed it (400 ms), with room.
PanelReopenGuardSeconds = 0.6
# How long after a window the panel opened has closed the shell takes a deactivation for the
# window manager's late choice of a window for that one's focus, and asks again (500 ms), with
# room.
FocusBackSettleSeconds = 0.6
PRIMARY = Rect(1280, 0, 1920, 1080)
# The StatusNotifier host's panel: the top 24 pixels of the primary monitor.
SNI_BAR = 24


WORK = {"OstrelEditor": (0.10, 0.10, 0.40, 0.50)}


def focused(node):
    import pyatspi  # pylint: disable=import-outside-toplevel
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def ask_to_delete(desktop, ostrel):
    """Chooses "Delete Layout…" in the menu of the layout "Work" (a popup, which the
    accessibility tree leaves out: its last item, reached with the keys); returns the alert's
    window."""
    before = set(ostrel.windows())
    ostrel.press("push button", "More actions for Work")
    menu = wait_for(lambda: next(iter(set(ostrel.windows()) - before), None), what="the row's menu")
    desktop.key("Down", "Down", "Down", "Return")
    return wait_for(lambda: next((w for w in set(ostrel.windows()) - before - {menu}
                                  if "DIALOG" in desktop.window_property(w, "_NET_WM_WINDOW_TYPE")),
                                 None), what="the alert")


def panel_of(ostrel):
    return wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")


def settings_window(desktop, ostrel):
    def found():
        for window in ostrel.windows():
            if desktop.window_name(window) == "Ostrel Settings":
                return window
        return None
    return wait_for(found, what="the settings window")


class Tray(unittest.TestCase):
    def check_icon_reads_on_its_panel(self, desktop, ostrel, name):
        """The icon's pixels keep 3 : 1 against the panel around it: enough of them to draw the
        window glyph all round. Keeps the picture."""
        icon = wait_for(ostrel.tray_icon_geometry, what="the tray icon")
        around = Rect(icon.x - 12, icon.y - 1, icon.width + 24, icon.height + 2)

        def reading():
            shot = desktop.screenshot(around)
            panel = shot.pixel(around.x + 2, around.y + around.height // 2)
            count = sum(1 for colour in shot.pixels(icon) if contrast(colour, panel) >= 3.0)
            return shot, panel, count

        try:
            wait_for(lambda: reading()[2] >= 2 * icon.width, what="the icon to be drawn legibly")
        finally:
            shot, panel, count = reading()
            shot.save(name)
            desktop.screenshot(Rect(PRIMARY.right - 400, 0, 400, 60)).save(name + "-bar")
        self.assertGreaterEqual(count, 2 * icon.width, "pixels at 3 : 1 on %s" % (panel,))

    def check_glyph_reads(self, desktop, icon, name):
        """The glyph itself, not only its outline, keeps 4.5 : 1 against the panel beside the
        icon. Keeps the picture."""
        around = Rect(icon.x - 12, icon.y - 1, icon.width + 24, icon.height + 2)

        def reading():
            shot = desktop.screenshot(around)
            panel = shot.pixel(around.x + 2, around.y + around.height // 2)
            return shot, panel, glyph_contrast(shot, icon, panel)
        try:
            wait_for(lambda: reading()[2][0] >= 4.5, what="the glyph to read")
        finally:
            shot, panel, (ratio, glyph) = reading()
            shot.save(name)
        self.assertGreaterEqual(ratio, 4.5, "glyph %s on panel %s" % (glyph, panel))

    def test_clicking_the_icon_toggles_the_panel_beside_it_and_a_click_elsewhere_hides_it(self):
        with Desktop(tray=True) as desktop:
            other = desktop.open_window(title="Elsewhere", geometry="500x400+1500+500")
            ostrel = desktop.start_ostrel()
            icon = wait_for(ostrel.tray_icon_geometry, what="the tray icon")

            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            geometry = desktop.window_geometry(panel)
            self.assertEqual(geometry.width, 322)  # 320 and its border
            # Right under the icon, its right edge at the icon's, inside the primary monitor.
            self.assertGreaterEqual(geometry.y, icon.bottom)
            self.assertLessEqual(geometry.y, desktop.tray_host_geometry().bottom)
            self.assertEqual(geometry.right, icon.right)
            self.assertTrue(PRIMARY.contains(geometry), geometry)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            ostrel.find("push button", "Quit Ostrel")

            # The icon again closes it.
            ostrel.click_tray_icon()
            wait_for(lambda: not ostrel.windows(), what="the panel to hide")

            # Open again, then click another window.
            ostrel.click_tray_icon()
            wait_for(lambda: ostrel.windows(), what="the panel")
            desktop.click(1700, 700)
            wait_for(lambda: desktop.active_window() == other, what="the other window to be active")
            wait_for(lambda: not ostrel.windows(), what="the panel to hide")
            self.assertTrue(ostrel.is_running())

            # A click on the icon that comes right after the panel lost activation is the click
            # that took it away, so the shell ignores it for a moment; a person clicks later.
            time.sleep(PanelReopenGuardSeconds)
            ostrel.click_tray_icon()
            wait_for(lambda: ostrel.windows(), what="the panel")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_the_panel_steps_aside_for_settings_and_stays_over_its_alert(self):
        """Settings opened from the panel comes to the front and the panel steps aside, never
        over it; closed, Settings leaves the panel away. An alert the panel asks ("Delete
        Layout?") stands over it and keeps it: answered with Escape, the panel has the focus
        back on its first action, and a click elsewhere or Escape hides it."""
        with Desktop(tray=True) as desktop:
            ostrel = desktop.start_ostrel()
            ostrel.click_tray_icon()
            panel_of(ostrel)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            seed_layout(desktop.database_path, "Work", WORK)
            other = desktop.open_window(title="Elsewhere", geometry="500x400+1500+500")
            ostrel = desktop.start_ostrel()
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")

            ostrel.press("push button", "Settings…")
            settings = settings_window(desktop, ostrel)
            wait_for(lambda: desktop.active_window() == settings, what="the settings window")
            wait_for(lambda: not desktop.window_is_viewable(panel), what="the panel to step aside")
            desktop.screenshot().save("tray-settings-in-front")
            desktop.key("Escape")
            wait_for(lambda: settings not in ostrel.windows(), what="Escape to close Settings")
            time.sleep(FocusBackSettleSeconds)
            self.assertFalse(desktop.window_is_viewable(panel))
            self.assertNotIn(panel, ostrel.windows())

            # Delete from the layout's menu asks first: the alert stands over the panel.
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            alert = ask_to_delete(desktop, ostrel)
            wait_for(lambda: desktop.active_window() == alert, what="the alert to be active")
            self.assertTrue(desktop.window_is_viewable(panel))
            desktop.screenshot().save("tray-alert-over-the-panel")
            desktop.key("Escape")
            wait_for(lambda: not desktop.window_is_viewable(alert), what="Escape to cancel")
            wait_for(lambda: desktop.active_window() == panel, what="the panel to take the focus")
            wait_for(lambda: focused(ostrel.find("push button", "Restore layout")),
                     what="the focus on Restore")
            self.assertIsNotNone(ostrel.find("push button", "More actions for Work"))

            # A click on another window hides it; a person clicks once the alert is well gone.
            time.sleep(FocusBackSettleSeconds)
            desktop.click(1700, 700)
            wait_for(lambda: desktop.active_window() == other, what="the other window to be active")
            wait_for(lambda: not ostrel.windows(), what="the panel to hide")

            # Once more, the alert closed by Escape; then Escape hides the panel.
            time.sleep(PanelReopenGuardSeconds)
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            alert = ask_to_delete(desktop, ostrel)
            wait_for(lambda: desktop.active_window() == alert, what="the alert to be active")
            desktop.key("Escape")
            wait_for(lambda: desktop.active_window() == panel, what="the panel to take the focus")
            desktop.key("Escape")
            wait_for(lambda: not ostrel.windows(), what="Escape to hide the panel")
            self.assertTrue(ostrel.is_running())

    def test_a_click_on_the_bare_desktop_hides_the_panel(self):
        # Nothing takes the focus from a click on the root window, so nothing but the click itself
        # says that the person is done with the panel.
        with Desktop(tray=True) as desktop:
            ostrel = desktop.start_ostrel()
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            # A click on the panel itself leaves it.
            geometry = desktop.window_geometry(panel)
            desktop.click(geometry.x + 6, geometry.y + 6)
            time.sleep(FocusBackSettleSeconds)
            self.assertTrue(desktop.window_is_viewable(panel))
            desktop.click(1700, 800)
            wait_for(lambda: not ostrel.windows(), what="the panel to hide")
            desktop.screenshot().save("tray-bare-desktop-clicked")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_a_window_opened_from_the_settings_hands_the_focus_back_to_them(self):
        with Desktop(tray=True) as desktop:
            ostrel = desktop.start_ostrel()
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            ostrel.press("push button", "Settings…")
            settings = settings_window(desktop, ostrel)
            ostrel.press("page tab", "Applications")
            desktop.xdotool("windowactivate", "--sync", settings)
            ostrel.wait_until_active("Ostrel Settings")
            before = set(ostrel.windows())
            ostrel.press("push button", "Add Applications…")
            picker = ostrel.new_window("Add Applications", before)
            wait_for(lambda: desktop.active_window() == picker, what="Add Applications to be active")

            # Escape closes Add Applications; the settings have the focus again, so a second
            # Escape closes them, not the panel.
            desktop.key("Escape")
            wait_for(lambda: not desktop.window_is_viewable(picker), what="Add Applications to close")
            wait_for(lambda: desktop.active_window() == settings, what="the settings to be active")
            time.sleep(FocusBackSettleSeconds)
            self.assertEqual(desktop.active_window(), settings)
            desktop.screenshot().save("tray-focus-back-to-settings")
            desktop.key("Escape")
            wait_for(lambda: settings not in ostrel.windows(), what="Escape to close the settings")
            # The panel stepped aside when the settings came to the front, and stays away.
            self.assertFalse(desktop.window_is_viewable(panel))
            time.sleep(PanelReopenGuardSeconds)
            ostrel.click_tray_icon()
            panel_of(ostrel)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_enter_presses_save_layout_and_the_panel_steps_aside_for_the_save_window(self):
        with Desktop(tray=True) as desktop:
            desktop.open_window(title="Editor", cls="OstrelEditor", geometry="500x400+1500+400")
            ostrel = desktop.start_ostrel()
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            ostrel.wait_until_active("Ostrel")
            save = ostrel.find("push button", "Save Layout")

            for _ in range(8):
                if focused(save):
                    break
                desktop.key("Tab")
                time.sleep(0.2)
            wait_for(lambda: focused(save), what="the focus on Save Layout")

            # Return presses it: the capture runs and the save window opens.
            before = set(ostrel.windows())
            desktop.key("Return")
            window = ostrel.new_window("Save Layout", before)
            wait_for(lambda: desktop.active_window() == window, what="the save window to be active")
            # The panel steps aside: the keys typed go to the save window, never to the panel.
            wait_for(lambda: not desktop.window_is_viewable(panel), what="the panel to step aside")
            desktop.screenshot().save("tray-save-window-in-front")
            desktop.key("Escape")
            wait_for(lambda: not desktop.window_is_viewable(window), what="the save window to close")
            # Opened again, the panel has the focus on Save Layout, not on the footer.
            time.sleep(PanelReopenGuardSeconds)
            ostrel.click_tray_icon()
            panel = panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            wait_for(lambda: focused(ostrel.find("push button", "Save Layout")),
                     what="the focus on Save Layout")
            self.assertFalse(focused(ostrel.find("push button", "Settings…")))
            desktop.screenshot().save("tray-focus-on-save-layout")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_the_icons_menu_opens_settings_and_quits(self):
        with Desktop(tray=True) as desktop:
            ostrel = desktop.start_ostrel()
            icon = wait_for(ostrel.tray_icon_geometry, what="the tray icon")

            def open_menu():
                before = set(ostrel.windows())
                desktop.click(*icon.center(), button=3)
                return wait_for(lambda: next(iter(set(ostrel.windows()) - before), None),
                                what="the menu")

            # Open Ostrel, a separator, Settings…, Quit Ostrel: from the keyboard, as a person
            # who right-clicked may go on.
            menu = open_menu()
            desktop.screenshot(desktop.window_geometry(menu)).save("tray-xembed-menu")
            desktop.key("Down", "Down", "Return")
            settings = settings_window(desktop, ostrel)
            wait_for(lambda: menu not in ostrel.windows(), what="the menu to close")
            # The window manager hands the activation to Settings on its own time, and a menu
            # that opens before that closes with the activation it loses.
            wait_for(lambda: desktop.active_window() == settings, what="Settings to be active")
            # The program hears of that focus on its own connection a moment later; a menu that
            # pops up before it does closes with the window it takes for active.
            ostrel.wait_until_active("Ostrel Settings")
            open_menu()
            desktop.key("Down", "Down", "Down", "Return")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_under_a_compositor_the_panel_has_a_border_and_casts_a_shadow(self):
        for appearance in ("light", "dark"):
            with Desktop(tray=True, window_manager=False) as desktop:
                desktop.start_compositing_window_manager()
                # A white window behind the panel, so that its shadow has something to fall on.
                desktop.open_window(title="Behind", geometry="900x700+2250+0")
                desktop.write_settings({"appearance": appearance})
                ostrel = desktop.start_ostrel()
                ostrel.click_tray_icon()
                window = panel_of(ostrel)
                geometry = desktop.window_geometry(window)
                # The window reaches past the panel by the shadow: 320 wide, a border each side.
                self.assertGreater(geometry.width, 322)

                def shadow_shows():
                    shot = desktop.screenshot(Rect(geometry.x, geometry.bottom - 8, geometry.width, 8))
                    below = shot.pixel(geometry.x + geometry.width // 2, geometry.bottom - 6)
                    return below != (255, 255, 255) and max(below) < 250
                wait_for(shadow_shows, what="the shadow under the panel")
                desktop.screenshot(Rect(geometry.x - 40, 0, geometry.width + 80,
                                        geometry.bottom + 40)).save(
                    "tray-panel-compositor-" + appearance)
                desktop.key("Escape")
                wait_for(lambda: not ostrel.windows(), what="Escape to hide the panel")

    def test_on_an_xembed_panel_the_glyph_reads_whatever_the_desktops_theme(self):
        # The tray shows the panel behind the icon: the glyph takes the ink that reads on it, a
        # dark panel under a light theme (LXDE's and tint2's stock panels) as much as a light one
        # under a dark theme.
        for panel_dark in (False, True):
            for theme in ("Adwaita", "Adwaita-dark"):
                name = "tray-xembed-%s-panel-%s" % ("dark" if panel_dark else "light", theme)
                with self.subTest(name), Desktop(tray=True, tray_dark=panel_dark) as desktop:
                    desktop.publish_xsettings(Net_ThemeName=theme)
                    ostrel = desktop.start_ostrel()
                    icon = wait_for(ostrel.tray_icon_geometry, what="the tray icon")
                    self.check_glyph_reads(desktop, icon, name)

    def test_the_icon_reads_on_a_light_xembed_panel(self):
        with Desktop(tray=True) as desktop:
            self.check_icon_reads_on_its_panel(desktop, desktop.start_ostrel(), "tray-xembed-light")

    def test_the_icon_reads_on_a_dark_xembed_panel(self):
        with Desktop(tray=True, tray_dark=True) as desktop:
            self.check_icon_reads_on_its_panel(desktop, desktop.start_ostrel(), "tray-xembed-dark")


class StatusNotifierTray(unittest.TestCase):
    check_icon_reads_on_its_panel = Tray.check_icon_reads_on_its_panel
    check_glyph_reads = Tray.check_glyph_reads

    def test_the_item_is_named_for_the_theme_opens_the_panel_at_the_tray_and_offers_its_menu(self):
        with Desktop(tray="sni") as desktop:
            ostrel = desktop.start_ostrel()
            # The program sees the light bar: the dark glyph, drawn as it is.
            wait_for(lambda: desktop.sni("item").split()[2:3] == ["ostrel-tray"],
                     what="the item to register under the name drawn as it is")
            _, _, name, sizes = desktop.sni("item").split()
            self.assertIn("22x22", sizes.split(","))
            self.assertEqual(desktop.sni("menu"), "menu Open Ostrel|-|Settings…|Quit Ostrel")

            # Before the tray ever placed it, a later start opens the panel at the corner of the
            # bar, not at the pointer in mid-screen.
            desktop.xdotool("mousemove", 1800, 600)
            desktop.spawn([ostrel_outside.EXECUTABLE])
            panel = panel_of(ostrel)
            geometry = desktop.window_geometry(panel)
            self.assertEqual((geometry.right, geometry.y), (PRIMARY.right, SNI_BAR), geometry)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            desktop.key("Escape")
            wait_for(lambda: not ostrel.windows(), what="Escape to hide the panel")

            # A click on the icon: the item says nothing of where it is, the click was there.
            # (A person's click comes later than the shell's guard against the click that took
            # the panel away.)
            time.sleep(PanelReopenGuardSeconds)
            icon = desktop.sni_icon_geometry()
            desktop.click(*icon.center())
            panel = panel_of(ostrel)
            geometry = desktop.window_geometry(panel)
            self.assertEqual(geometry.y, SNI_BAR, geometry)
            self.assertEqual(geometry.right, icon.center()[0] + 1, geometry)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            desktop.key("Escape")
            wait_for(lambda: not ostrel.windows(), what="Escape to hide the panel")

            # A later start with the pointer in mid-screen: where the tray placed it.
            desktop.xdotool("mousemove", 1800, 600)
            desktop.spawn([ostrel_outside.EXECUTABLE])
            again = desktop.window_geometry(panel_of(ostrel))
            self.assertEqual((again.x, again.y), (geometry.x, geometry.y))

            self.assertEqual(desktop.sni("choose Settings…"), "ok")
            settings_window(desktop, ostrel)
            self.assertEqual(desktop.sni("choose Quit Ostrel"), "ok")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_an_icon_that_is_not_installed_goes_without_its_name(self):
        # A host given a name its theme lacks draws a "missing image" instead of the pixels.
        with Desktop(tray="sni", tray_dark=True, icon_installed=False) as desktop:
            ostrel = desktop.start_ostrel()
            wait_for(lambda: desktop.sni("item") != "none", what="the item to register")
            _, _, name, sizes = desktop.sni("item").split()
            self.assertEqual(name, "-")
            self.assertIn("22x22", sizes.split(","))
            self.check_icon_reads_on_its_panel(desktop, ostrel, "tray-sni-dark-not-installed")

    def test_the_icon_reads_on_a_light_statusnotifier_panel(self):
        with Desktop(tray="sni") as desktop:
            self.check_icon_reads_on_its_panel(desktop, desktop.start_ostrel(), "tray-sni-light")

    def test_the_icon_reads_on_a_dark_statusnotifier_panel(self):
        with Desktop(tray="sni", tray_dark=True) as desktop:
            self.check_icon_reads_on_its_panel(desktop, desktop.start_ostrel(), "tray-sni-dark")

    def test_on_a_statusnotifier_panel_the_glyph_reads_whatever_the_desktops_theme(self):
        # The host draws the icon the program names, in the colours of its file: the glyph takes
        # the ink that reads on the panel, a light panel under a dark theme as much as a dark one
        # under a light theme.
        for panel_dark in (False, True):
            for theme in ("Adwaita", "Adwaita-dark"):
                name = "tray-sni-%s-panel-%s" % ("dark" if panel_dark else "light", theme)
                with self.subTest(name), Desktop(tray="sni", tray_dark=panel_dark) as desktop:
                    desktop.publish_xsettings(Net_ThemeName=theme)
                    desktop.start_ostrel()
                    icon = wait_for(desktop.sni_icon_geometry, what="the item to register")
                    self.check_glyph_reads(desktop, icon, name)


if __name__ == "__main__":
    ostrel_outside.main()
