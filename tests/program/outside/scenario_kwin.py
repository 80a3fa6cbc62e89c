"""KDE Plasma on Wayland: the program under KWin with native Wayland windows (GTK, Qt) and an
Xwayland one, driven from outside as on X11. It finds KWin by itself and has access; its panel
(from the StatusNotifier tray) saves every window, native or not, and opens the settings; a
restore outlines the native windows it moved with the same thin rim as on X11."""

import unittest

import ostrel_outside
import screen_checks
from ostrel_outside import Desktop, Rect, press, seed_layout, wait_for, within

# The native windows' places on the first output, as fractions of it: apart from each other
# and from the panel at the output's top right, so that nothing but the outline changes there.
WORK = {"org.ostrel.Notes": (0.02, 0.05, 0.25, 0.35),
        "local.ostrel.tests.QtWindow": (0.30, 0.45, 0.35, 0.45)}


def enabled(node):
    import pyatspi  # pylint: disable=import-outside-toplevel
    return node.getState().contains(pyatspi.STATE_ENABLED)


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
            geometry = desktop.window_geometry(panel)
            picture = desktop.screenshot(geometry)
            picture.save("kwin-panel")
            self.assertTrue(picture.is_painted(Rect(geometry.x, geometry.y, geometry.width,
                                                    geometry.height)))

            ostrel.press("push button", "Save Layout")
            window = ostrel.find("filler", "Save Layout")
            field = wait_for(lambda: within(window, "text", "Name"), what="the name field")
            # A row for each window, the Wayland ones named by their app ids as the applications
            # gave them, the X client by its class in lower case, as on X11.
            for application in ("org.ostrel.Notes", "local.ostrel.tests.QtWindow",
                                "ostrelterminal"):
                self.assertIsNotNone(within(window, "push button", "Remove " + application),
                                     application)
            field.queryEditableText().setTextContents("Plasma")
            save = within(window, "push button", "Save Layout")
            wait_for(lambda: enabled(save), what="the save button to be enabled")
            press(save)
            wait_for(lambda: not ostrel.accessibles("filler", "Save Layout"),
                     what="the save window to close")
            with desktop.database() as db:
                bundles = sorted(row[0] for row in db.execute("SELECT bundle_id FROM windows"))
            self.assertEqual(bundles, ["local.ostrel.tests.QtWindow", "org.ostrel.Notes",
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
            panel_windows = set(ostrel.windows())
            ostrel.press("push button", "More actions for Work")
            wait_for(lambda: set(ostrel.windows()) - panel_windows, what="the row's menu")
            desktop.key("Down", "Return")
            overlays, during, after = screen_checks.catch_outline(desktop, ostrel, len(WORK))
            during.save("kwin-restore-outline-during")
            after.save("kwin-restore-outline-after")
            screen_checks.assert_thin_rims(self, overlays, during, after, decorated=True)
            self.assertEqual(desktop.sni("choose Quit Ostrel"), "ok")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_outside.main()
