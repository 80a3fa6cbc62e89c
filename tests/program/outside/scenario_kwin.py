"""KDE Plasma on Wayland: the program under KWin with native Wayland windows (GTK, Qt) and an
Xwayland one, driven from outside as on X11. It finds KWin by itself and has access; its panel
(from the StatusNotifier tray) saves every window, native or not, and opens the settings; a
restore outlines the native windows it moved with the same thin rim as on X11."""

import os
import tempfile
import unittest

import ostrel_outside
import screen_checks
from ostrel_outside import (Desktop, Rect, extents, save_from_panel, saved_bundle_ids, seed_layout,
                            wait_for, within)

# Ctrl+Alt+K as the settings file keeps it, and its keys by evdev code.
SHORTCUT_SETTING = '"@ByteArray({\\"keyCode\\":40,\\"modifiers\\":6144})"'
SHORTCUT_KEYS = "29 56 37"

# Where the road's windows are saved and where a person then puts them: two native windows (one
# whose app id has capitals and no desktop entry) and xlogo on Xwayland (no _NET_WM_PID), on
# both outputs (Virtual-0 is 0..1920, Virtual-1 1920..3840).
ROAD = {"Notes": (Rect(60, 80, 560, 420), Rect(900, 520, 500, 380)),
        "Beta": (Rect(700, 140, 600, 440), Rect(2500, 560, 560, 400)),
        "xlogo": (Rect(2300, 200, 420, 320), Rect(300, 600, 380, 300))}


def near(a, b, tolerance=4):
    return a is not None and all(abs(p - q) <= tolerance for p, q in
                                 ((a.x, b.x), (a.y, b.y), (a.width, b.width), (a.height, b.height)))


def frame(desktop, title):
    """Where KWin has the window titled so; None while it has none."""
    try:
        return desktop.kwin_frame(title)
    except RuntimeError:
        return None


def passes(log_path, layout):
    """How many restore passes of the layout the program's debug lines tell: each window's line
    names the layout."""
    with open(log_path, encoding="utf-8", errors="replace") as log:
        lines = [line for line in log if "restore “%s”:" % layout in line]
    return len(lines) // len(ROAD)

# The native windows' places on the first output, as fractions of it: apart from each other
# and from the panel at the output's top right, so that nothing but the outline changes there.
WORK = {"org.ostrel.Notes": (0.02, 0.05, 0.25, 0.35),
        "local.ostrel.tests.QtWindow": (0.30, 0.45, 0.35, 0.45)}


# Keys by evdev code.
DOWN, RETURN = 108, 28


def menu_keys(desktop, ostrel, layout, *codes):
    """Opens the layout's row menu and types keys into it through KWin, as a keyboard types them
    (on KWin 6.7 the X server's own test presses, xdotool's, never reached the menu).

    The keys go to the X window with the focus: the panel takes it, as the click on the row's
    button would give it, and holds it as the program itself sees it; the program then hands
    them to its open menu whether or not the menu's keyboard grab succeeded. Nothing here may
    grab the keyboard to look: a grab of the test's own while the menu opens makes the menu's
    grab fail, and Qt never asks again."""
    desktop.kwin("activate Ostrel")
    ostrel.wait_until_active("Ostrel")
    panel_windows = set(ostrel.windows())
    ostrel.press("push button", "More actions for " + layout)
    # Mapped means shown from the program's own menu code, which then takes the keys before
    # any event that arrives after it.
    wait_for(lambda: set(ostrel.windows()) - panel_windows, what="the row's menu")
    for code in codes:
        desktop.kwin("keys %d" % code)


class KWin(unittest.TestCase):
    def test_the_panel_saves_native_and_xwayland_windows_and_opens_the_settings(self):
        with Desktop(tray="sni", compositor="kwin") as desktop:
            desktop.open_native_window("gtk3", "Notes", "org.ostrel.Notes")
            desktop.open_native_window("qt", "Viewer")
            desktop.open_window("Terminal", "OstrelTerminal", "480x300+900+500")
            ostrel = desktop.start_ostrel()
            wait_for(lambda: desktop.sni("item") != "none", what="the item to register")

            # A later start shows the running program's panel; the save window that its button
            # opens lists what KWin's script reported, so access came with the script.
            desktop.spawn([ostrel_outside.EXECUTABLE])
            panel = wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            ostrel.find("push button", "Save Layout")
            self.assert_panel_below_bar(desktop, panel)
            geometry = desktop.window_geometry(panel)
            picture = desktop.screenshot(geometry)
            picture.save("kwin-panel")
            self.assertTrue(picture.is_painted(Rect(geometry.x, geometry.y, geometry.width,
                                                    geometry.height)))

            # A row for each window, the Wayland ones named by their app ids as the applications
            # gave them, the X client by its class as KWin tells it: as given, as on X11 (KWin 6),
            # or in lower case (KWin 5.27 lowers it).
            def rows(window):
                for names in (("org.ostrel.Notes",), ("local.ostrel.tests.QtWindow",),
                              ("OstrelTerminal", "ostrelterminal")):
                    self.assertTrue(any(within(window, "push button", "Remove " + name)
                                        is not None for name in names), names)
            save_from_panel(ostrel, "Plasma", look=rows)
            self.assertEqual(saved_bundle_ids(desktop), ["local.ostrel.tests.QtWindow", "org.ostrel.Notes",
                                       "ostrelterminal"])

            self.assertEqual(desktop.sni("choose Settings…"), "ok")
            wait_for(lambda: any(desktop.window_name(w) == "Ostrel Settings"
                                 for w in ostrel.windows()), what="the settings window")
            self.assertEqual(desktop.sni("choose Quit Ostrel"), "ok")
            self.assertEqual(ostrel.wait_for_exit(), 0)

            # The native windows brought back elsewhere: each is outlined by a thin rim while
            # its inside shows through, over Wayland windows as over X ones.
            seed_layout(desktop.database_path, "Work", WORK, bundle_ids=True)
            ostrel = desktop.start_ostrel()
            desktop.spawn([ostrel_outside.EXECUTABLE])
            wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            menu_keys(desktop, ostrel, "Work", DOWN, RETURN)
            overlays, during, after = screen_checks.catch_outline(desktop, ostrel, len(WORK))
            during.save("kwin-restore-outline-during")
            after.save("kwin-restore-outline-after")
            screen_checks.assert_thin_rims(self, overlays, during, after, decorated=True)
            self.assertEqual(desktop.sni("choose Quit Ostrel"), "ok")
            self.assertEqual(ostrel.wait_for_exit(), 0)


    def test_the_hot_key_and_a_returning_monitor_bring_every_window_back(self):
        with Desktop(tray="sni", compositor="kwin") as desktop:
            desktop.write_settings({"globalShortcut": SHORTCUT_SETTING,
                                    "automationEnabled": "true"})
            desktop.open_native_window("gtk3", "Notes", "org.ostrel.Notes")
            desktop.kwin("qt Beta 500 360 org.example.Beta")
            desktop.kwin("program xlogo -geometry 300x200+50+50")
            for title in ROAD:
                wait_for(lambda t=title: frame(desktop, t) and frame(desktop, t).width > 0,
                         what=title)
            for title, (saved, _) in ROAD.items():
                desktop.kwin("move %s %d %d %d %d" % (title, saved.x, saved.y, saved.width,
                                                       saved.height))
                self.assertTrue(near(frame(desktop, title), saved), title)

            log = tempfile.NamedTemporaryFile(prefix="ostrel-kwin-road-", suffix=".log",
                                              delete=False)
            self.addCleanup(os.unlink, log.name)
            ostrel = desktop.start_ostrel(extra_env={"QT_LOGGING_RULES": "ostrel.restore.debug=true"},
                                          stderr=log)
            wait_for(lambda: desktop.sni("item") != "none", what="the item to register")
            desktop.spawn([ostrel_outside.EXECUTABLE])
            wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            save_from_panel(ostrel, "Road")
            self.assertEqual(saved_bundle_ids(desktop), ["org.example.Beta", "org.ostrel.Notes", "xlogo"])

            # Moved as a person would, then the hot key pressed while a native window has the
            # focus: every window back within 4 px.
            for title, (_, moved) in ROAD.items():
                desktop.kwin("move %s %d %d %d %d" % (title, moved.x, moved.y, moved.width,
                                                       moved.height))
            # The moves land before the key: a restore that read a window still at its place
            # would rightly leave it there.
            wait_for(lambda: all(near(frame(desktop, t), moved)
                                 for t, (_, moved) in ROAD.items()),
                     what="every window moved away")
            desktop.screenshot().save("kwin-road-moved")
            desktop.kwin("activate Notes")
            desktop.kwin("keys " + SHORTCUT_KEYS)
            wait_for(lambda: all(near(frame(desktop, t), saved)
                                 for t, (saved, _) in ROAD.items()),
                     what="every window back from the hot key")
            desktop.screenshot().save("kwin-road-hot-key")
            self.assertEqual(passes(log.name, "Road"), 1)
            # The restored windows' outline is the program's too: gone before its menu is looked
            # for among its windows.
            wait_for(lambda: not ostrel.overlays(), what="the outline to go")

            # Linked to these monitors in its details window; the second monitor turned off and
            # on again brings every window back once, by itself.
            desktop.spawn([ostrel_outside.EXECUTABLE])
            wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            details = self.open_details(desktop, ostrel, "Road")
            ostrel.press("push button", "Link Displays")
            wait_for(lambda: ostrel.accessibles("label", "Linked to these displays.")
                     or self.linked(desktop), what="the link")
            desktop.kwin("close %d" % details)
            # The panel stepped aside for the details window: a later start opens it again, to
            # be looked at once the monitor is back.
            wait_for(lambda: details not in ostrel.windows(), what="the details window to close")
            desktop.spawn([ostrel_outside.EXECUTABLE])
            wait_for(lambda: next((w for w in ostrel.windows()
                                   if desktop.window_name(w) == "Ostrel"), None), what="the panel")
            second = desktop.kwin("outputs").split()[1]
            desktop.kwin("output %s disable" % second)
            wait_for(lambda: frame(desktop, "xlogo").x < 1920,
                     what="xlogo on the remaining monitor")
            # Turned on again once the program has seen it go, as a person does it.
            wait_for(lambda: ostrel.accessibles(
                "label", "The displays changed, but no layout is linked to this setup."),
                what="the program to see the monitor go")
            desktop.kwin("output %s enable" % second)
            wait_for(lambda: all(near(frame(desktop, t), saved)
                                 for t, (saved, _) in ROAD.items()),
                     what="every window back with the monitor")
            # Looked at once the panel has fitted itself to what the monitor's return changed.
            ostrel_outside.still_screenshot(desktop).save("kwin-road-monitor-back")
            self.assert_panel_whole(desktop, ostrel)
            self.assert_panel_below_bar(
                desktop, next(w for w in ostrel.windows() if desktop.window_name(w) == "Ostrel"))
            wait_for(lambda: passes(log.name, "Road") >= 2, what="the automatic restore")
            self.assertEqual(desktop.sni("choose Quit Ostrel"), "ok")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            # Once: the hot key's pass and the monitor's, none after it.
            self.assertEqual(passes(log.name, "Road"), 2)

    def assert_panel_whole(self, desktop, ostrel):
        """The panel's last row, "Quit Ostrel", lies inside its window as the X server has it:
        KWin may refuse or undo what the panel asks for while it rearranges its windows for a
        monitor, and Qt then keeps believing the window has the size it asked for."""
        panel = next(w for w in ostrel.windows() if desktop.window_name(w) == "Ostrel")
        window = desktop.window_geometry(panel)
        button = ostrel.find("push button", "Quit Ostrel")
        top = button
        while top.parent is not None and top.parent.getRoleName() != "application":
            top = top.parent
        believed = extents(top)
        last = extents(button)
        self.assertLessEqual(last.y + last.height - believed.y, window.height,
                             "the panel is cut: its window is %s" % (window,))

    def assert_panel_below_bar(self, desktop, panel):
        """The panel opens below the bar at the top of the monitor, whose band KWin keeps out of
        the work area: the window's top is at most its shadow (14 px) above the panel's edge."""
        shadow = 14
        top = lambda: desktop.window_geometry(panel).y + shadow
        try:
            wait_for(lambda: top() >= ostrel_outside.BAR_HEIGHT, what="the panel below the bar")
        except ostrel_outside.Timeout:
            self.fail("the panel stands under the bar: its window is %s"
                      % (desktop.window_geometry(panel),))

    @staticmethod
    def open_details(desktop, ostrel, layout):
        """The layout's details window, opened with "Manage Layout…", its row menu's second
        item, chosen with the keys."""
        menu_keys(desktop, ostrel, layout, DOWN, DOWN, RETURN)
        return wait_for(lambda: next((w for w in ostrel.windows()
                                      if desktop.window_name(w) == "Layout Details"), None),
                        what="the Layout Details window")

    @staticmethod
    def linked(desktop):
        with desktop.database() as db:
            return db.execute("SELECT automation_topology_signature FROM layouts "
                              "WHERE name = 'Road'").fetchone()[0] is not None


if __name__ == "__main__":
    ostrel_outside.main()
