"""Where the keyboard focus is when the tray panel opens, under openbox and under marco (MATE's
window manager, where the focus once landed on "Settings…" without a ring): on the panel's first
action, Save Layout while no layout is saved and Restore once one is; opened by a click, without
a ring until a key is pressed, then with it; and back there when the panel opens again after the
first save, after the save window was cancelled and after Settings closed (the tray panel steps
aside while they are in front), or when the panel window takes the focus back, never on Settings…
or Quit."""

import time
import unittest

import ostrel_outside
from ostrel_outside import Desktop, Rect, extents, seed_layout, wait_for

# The shell's guard against reopening the panel with the click that closed it (400 ms), with room.
PANEL_REOPEN_GUARD_SECONDS = 0.6
# The accent of the light appearance, which draws the ring.
ACCENT = (0x00, 0x7A, 0xFF)
WORK = {"OstrelEditor": (0.10, 0.10, 0.40, 0.50)}


def focused(node):
    import pyatspi  # pylint: disable=import-outside-toplevel
    return node.getState().contains(pyatspi.STATE_FOCUSED)


def accent_like(colour):
    return sum(abs(a - b) for a, b in zip(colour, ACCENT)) < 90


class Focus(unittest.TestCase):
    window_manager = True

    def panel_of(self, ostrel):
        return wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")

    def open_panel(self, desktop, ostrel):
        ostrel.click_tray_icon()
        panel = self.panel_of(ostrel)
        wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
        ostrel.wait_until_active("Ostrel")
        return panel

    def assert_focus_on(self, desktop, ostrel, name, picture, clicked_open=False):
        """The control named `name` has the focus, with its ring all round it; Settings… and Quit
        have not. Keeps the picture. In a panel `clicked_open` by the pointer, the ring shows only
        once the keyboard moves the focus (Tab and back)."""
        button = ostrel.find("push button", name)
        try:
            wait_for(lambda: focused(ostrel.find("push button", name)),
                     what="the focus on %s" % name)
            for other in ("Settings…", "Quit Ostrel"):
                self.assertFalse(focused(ostrel.find("push button", other)), other)
            box = extents(button)

            def ringed():
                shot = desktop.screenshot(Rect(box.x - 8, box.y - 8, box.width + 16,
                                               box.height + 16))
                middle_x, middle_y = box.x + box.width // 2, box.y + box.height // 2
                # Two or three pixels off each side, past a one-pixel gap.
                sides = ([(middle_x, box.y - d) for d in (2, 3, 4)],
                         [(middle_x, box.bottom - 1 + d) for d in (2, 3, 4)],
                         [(box.x - d, middle_y) for d in (2, 3, 4)],
                         [(box.right - 1 + d, middle_y) for d in (2, 3, 4)])
                return all(any(accent_like(shot.pixel(x, y)) for x, y in side) for side in sides)
            if clicked_open:
                self.assertFalse(ringed(), "a ring round %s before any key" % name)
                desktop.screenshot().save(picture + "-unringed")
                desktop.key("Tab")
                desktop.key("shift+Tab")
                wait_for(lambda: focused(ostrel.find("push button", name)),
                         what="the focus back on %s" % name)
            wait_for(ringed, what="the ring round %s" % name)
        finally:
            desktop.screenshot().save(picture)

    def window_opened(self, desktop, ostrel, before, title, what):
        """The program's window that was not among `before`, once it is the active window."""
        window = ostrel.new_window(title, before)
        wait_for(lambda: desktop.active_window() == window, what=what + " to be active")
        ostrel.wait_until_active(title)
        return window

    def back_on_panel(self, desktop, ostrel, window, panel, what, tray):
        """Waits for `window` to close and the panel to have the focus again: the panel window
        takes it back; the tray panel, which stepped aside when the window came to the front,
        stays away until a click on the icon opens it. Returns the panel."""
        wait_for(lambda: not desktop.window_is_viewable(window), what=what + " to close")
        if tray:
            self.assertFalse(desktop.window_is_viewable(panel), "the panel behind " + what)
            time.sleep(PANEL_REOPEN_GUARD_SECONDS)
            return self.open_panel(desktop, ostrel)
        wait_for(lambda: desktop.active_window() == panel, what="the panel to take the focus")
        return panel

    def save_by_return(self, desktop, ostrel, panel, tray):
        """Return on Save Layout opens the save window, and the tray panel steps aside; "Work"
        and Return store the layout, and the panel has the focus again. Returns the panel."""
        before = set(ostrel.windows())
        desktop.key("Return")
        window = self.window_opened(desktop, ostrel, before, "Save Layout", "the save window")
        if tray:
            wait_for(lambda: not desktop.window_is_viewable(panel), what="the panel to step aside")
        desktop.type_text("Work")
        desktop.key("Return")
        return self.back_on_panel(desktop, ostrel, window, panel, "the save window", tray)

    def desktop(self):
        return Desktop(tray=True, window_manager=self.window_manager)

    def name(self, what):
        return "focus-%s-%s" % ("openbox" if self.window_manager is True else self.window_manager,
                                what)

    def test_the_first_action_has_the_focus_from_the_first_save_on(self):
        with self.desktop() as desktop:
            desktop.open_window(title="Editor", cls="OstrelEditor", geometry="500x400+1500+400")
            ostrel = desktop.start_ostrel()
            panel = self.open_panel(desktop, ostrel)
            self.assert_focus_on(desktop, ostrel, "Save Layout", self.name("no-layout"),
                                 clicked_open=True)

            # Return saves the first layout: the save window opens; a name and Return store it.
            panel = self.save_by_return(desktop, ostrel, panel, tray=True)
            self.assert_focus_on(desktop, ostrel, "Restore layout", self.name("after-first-save"),
                                 clicked_open=True)

            # Settings from the keyboard, closed again: the focus is on Restore.
            desktop.key("ctrl+comma")
            settings = self.window_opened(desktop, ostrel, {panel}, "Ostrel Settings",
                                          "the settings window")
            desktop.key("Escape")
            self.back_on_panel(desktop, ostrel, settings, panel, "the settings window", tray=True)
            self.assert_focus_on(desktop, ostrel, "Restore layout", self.name("after-settings"),
                                 clicked_open=True)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_with_a_layout_the_panel_opens_on_restore_and_comes_back_there(self):
        with self.desktop() as desktop:
            # A first start makes the store, which the layout then goes into.
            ostrel = desktop.start_ostrel()
            self.open_panel(desktop, ostrel)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            seed_layout(desktop.database_path, "Work", WORK)
            desktop.open_window(title="Editor", cls="OstrelEditor", geometry="500x400+1500+400")

            ostrel = desktop.start_ostrel()
            panel = self.open_panel(desktop, ostrel)
            self.assert_focus_on(desktop, ostrel, "Restore layout", self.name("layout-selected"),
                                 clicked_open=True)

            # The list's Save opens the save window; Escape cancels it: Restore has the focus.
            before = set(ostrel.windows())
            ostrel.press("push button", "Save")
            window = self.window_opened(desktop, ostrel, before, "Save Layout", "the save window")
            desktop.key("Escape")
            self.back_on_panel(desktop, ostrel, window, panel, "the save window", tray=True)
            self.assert_focus_on(desktop, ostrel, "Restore layout", self.name("after-save-cancelled"),
                                 clicked_open=True)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_without_a_tray_the_panel_window_comes_back_on_its_first_action(self):
        """Without a tray the panel is an ordinary window. A click on Settings… gives that button
        the focus; once Settings and then the save window close, the panel window is active again
        with the focus on its first action, not on the button that opened the closed window and
        not on another application's window."""
        with Desktop(tray=False, window_manager=self.window_manager) as desktop:
            desktop.open_window(title="Editor", cls="OstrelEditor", geometry="500x400+1500+400")
            ostrel = desktop.start_ostrel()
            panel = self.panel_of(ostrel)
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            ostrel.wait_until_active("Ostrel")

            box = extents(ostrel.find("push button", "Settings…"))
            desktop.click(box.x + box.width // 2, box.y + box.height // 2)
            settings = self.window_opened(desktop, ostrel, {panel}, "Ostrel Settings",
                                          "the settings window")
            desktop.key("Escape")
            self.back_on_panel(desktop, ostrel, settings, panel, "the settings window", tray=False)
            self.assert_focus_on(desktop, ostrel, "Save Layout", self.name("window-after-settings"))

            self.save_by_return(desktop, ostrel, panel, tray=False)
            self.assert_focus_on(desktop, ostrel, "Restore layout", self.name("window-after-save"))
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


class FocusUnderMarco(Focus):
    window_manager = "marco"


if __name__ == "__main__":
    ostrel_outside.main()
