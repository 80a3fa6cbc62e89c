"""The program on GNOME on Wayland as a person uses it: two native Wayland windows (one of an
application whose id has capitals and which has no desktop entry) and an Xwayland xlogo are
saved from the panel, moved away, and brought back by the global shortcut pressed while a
native window has the focus; then, with the layout linked to the monitors, a monitor turned
off and on again brings them back by itself, once. Each window lands within 4 px of its place,
and the Shell's own screenshots are kept to look at."""

import unittest

import ostrel_gnome
from ostrel_gnome import GnomeDesktop
from ostrel_outside import Rect, save_from_panel, saved_bundle_ids, wait_for

# Ctrl+Alt+K, as the settings store it, and the evdev codes that press it.
SHORTCUT_SETTING = '"@ByteArray({\\"keyCode\\":40,\\"modifiers\\":6144})"'
SHORTCUT_KEYS = (29, 56, 37)

# Where the layout has each window (the Shell's coordinates): two on the primary monitor, the
# xlogo on the second.
SAVED = {"Beta": (120, 140, 640, 420), "Sketch": (820, 420, 560, 380), "xlogo": (2140, 200, 320, 320)}
AWAY = {"Beta": (400, 500, 600, 380), "Sketch": (100, 100, 500, 340), "xlogo": (600, 300, 320, 320)}


def highlighted_item(desktop, menu, items=3):
    """Which of the menu's items (from 0) shows the highlight, as a person sees it; None for
    none."""
    shot = desktop.shell_screenshot("gnome-road-menu", menu)
    band = menu.height // items
    counts = [sum(1 for r, g, b in shot.pixels(Rect(menu.x, menu.y + i * band, menu.width, band))
                  if b > 150 and r < 110 and b - r > 80)
              for i in range(items)]
    best = max(range(items), key=lambda i: counts[i])
    return best if counts[best] > menu.width else None


def choose_second_item(desktop, menu):
    """Walks the menu down to its second item ("Manage Layout…") and chooses it. The menu takes
    the keys only once it holds the keyboard, a moment after it shows: each press is looked at
    before the next."""
    def on_second():
        if highlighted_item(desktop, menu) == 1:
            return True
        desktop.keys(108)  # Down
        return False
    wait_for(on_second, interval=0.2, what="the menu's second item highlighted")
    desktop.keys(28)  # Return


class Road(unittest.TestCase):
    def frames(self, desktop):
        return {w["title"]: tuple(w["frame"]) for w in desktop.shell_windows()
                if w["title"] in SAVED}

    def all_at(self, desktop, places):
        frames = self.frames(desktop)
        return len(frames) == len(places) and all(
            all(abs(a - b) <= 4 for a, b in zip(frames[title], place))
            for title, place in places.items())

    def all_back(self, desktop):
        return self.all_at(desktop, SAVED)

    def place(self, desktop, ids, places):
        for title, (x, y, width, height) in places.items():
            desktop.move(ids[title], x, y, width, height)

    def test_save_the_shortcut_and_a_monitor_that_comes_back(self):
        with GnomeDesktop() as desktop:
            # The settings file is made by a first start; the shortcut and automatic restores
            # are written into it while no program runs.
            ostrel = desktop.start_ostrel()
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            desktop.write_settings({"globalShortcut": SHORTCUT_SETTING,
                                    "automationEnabled": "true"})

            ids = {"Beta": desktop.open_app_window("gtk3", "org.example.Beta", "Beta", 600, 400),
                   "Sketch": desktop.open_test_window("gtk4", "Sketch", 500, 400)}
            desktop.spawn(["xlogo", "-geometry", "320x320+2140+200"])
            ids["xlogo"] = wait_for(lambda: next((w["id"] for w in desktop.shell_windows()
                                                  if w["title"] == "xlogo"), None),
                                    what="the xlogo window")
            self.place(desktop, ids, SAVED)
            wait_for(lambda: self.all_back(desktop), what="the windows at their places")

            # Saved from the panel: each window under the id its application gave.
            ostrel = desktop.start_ostrel()
            save_from_panel(ostrel, "Road")
            self.assertEqual(saved_bundle_ids(desktop), ["local.ostrel.tests.gtk4", "org.example.Beta", "xlogo"])

            # Moved away; the shortcut pressed while a native window has the focus.
            # The moves land before the key: a restore that read the windows still at their
            # places would rightly leave them, and they would then go away.
            self.place(desktop, ids, AWAY)
            wait_for(lambda: self.all_at(desktop, AWAY), what="the windows moved away")
            desktop.focus(ids["Beta"])
            desktop.keys(*SHORTCUT_KEYS)
            wait_for(lambda: self.all_back(desktop), timeout=60,
                     what="every window back at its place after the shortcut")
            desktop.shell_screenshot("gnome-road-shortcut", read=False)

            # Linked to these monitors in the layout's details, from the row's menu: the keys
            # go to the panel once it has the focus back.
            panel = wait_for(lambda: next((w["id"] for w in desktop.shell_windows_of(ostrel.pid)
                                           if w["title"] == "Ostrel"), None), what="the panel")
            desktop.focus(panel)
            panel_windows = set(ostrel.windows())
            ostrel.press("push button", "More actions for Road")
            menu = wait_for(lambda: next(iter(set(ostrel.windows()) - panel_windows), None),
                            what="the row's menu")
            choose_second_item(desktop, desktop.window_geometry(menu))
            wait_for(lambda: ostrel.accessibles("push button", "Link Displays"),
                     what="the Layout Details window")
            ostrel.press("push button", "Link Displays")
            wait_for(lambda: ostrel.accessibles("push button", "Unlink Displays"),
                     what="the layout linked")
            with desktop.database() as db:
                linked = db.execute("SELECT automation_topology_signature FROM layouts").fetchall()
            self.assertIsNotNone(linked[0][0])
            desktop.shell_screenshot("gnome-road-linked", read=False)

            # The second monitor goes and comes back: the windows come back by themselves.
            self.place(desktop, ids, AWAY)
            wait_for(lambda: self.all_at(desktop, AWAY), what="the windows moved away")
            monitors = desktop.monitors()
            first, second = monitors[0]["connector"], monitors[1]["connector"]
            desktop.apply_monitors((first, 0, 0, 1, True))
            wait_for(lambda: len(desktop.monitors()) == 1, what="the second monitor to go")
            desktop.shell_screenshot("gnome-road-one-monitor", read=False)
            desktop.apply_monitors((first, 0, 0, 1, True), (second, 1920, 0, 1, False))
            wait_for(lambda: len(desktop.monitors()) == 2, what="the second monitor to come")
            wait_for(lambda: self.all_back(desktop), timeout=60,
                     what="every window back at its place after the monitor came back")
            desktop.shell_screenshot("gnome-road-monitor-back", read=False)
            # One restore, of all three; none after it.
            ostrel.find(None, "3 restored")

            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_gnome.main()
