"""Chromium's windows known by the site they show, from the first save after the browser starts.

Chromium builds the web side of its accessibility tree only once a client on the bus asks about
it, so a fresh browser's frame first answers with no document. Two Chromium windows on two local
sites (127.0.0.1 and localhost, served here) are saved right after the browser shows them, and
both sites are kept. After the browser is quit and started again, its new windows, swapped, go
back to their places by site: a third window without a site stands beside them, so that a site
the program missed would leave it a choice to ask about rather than one window left over.

Chromium runs sealed: a profile of its own in the test's folder, no first-run pages, no
networking of its own. It is started as a user starts it, without a switch that builds its
accessibility tree ahead of time."""

import os
import shutil
import unittest

import ostrel_outside
from browser_sites import (LEFT_PLACE, PAGE, RIGHT_PLACE, SiteLayouts, Sites, place_window,
                           stands_at)
from ostrel_outside import Desktop, wait_for

CHROMIUM = shutil.which("chromium")

LABEL = "Chromium Web Browser"
TITLE = "Ostrel test page"
# Where the window without a site stands, apart from the two layout places.
OTHER_PLACE = (1900, 200)


class Chromium:
    """Chromium on the desktop, with a profile of its own."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.profile = os.path.join(desktop.folder, "chromium-profile")
        self.process = None

    def command(self):
        return [CHROMIUM, "--user-data-dir=" + self.profile, "--no-sandbox", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-gpu", "--password-store=basic"]

    def windows(self):
        output = self.desktop.xdotool("search", "--onlyvisible", "--class", "^chromium$",
                                      check=False)
        return [int(w) for w in output.split()]

    def open(self, address):
        """Opens a window on the address; returns its X window id once it shows the page."""
        before = set(self.windows())
        if self.process is None:
            self.process = self.desktop.spawn(self.command() + [address], quiet=True)
        else:
            self.desktop.run(self.command() + ["--new-window", address], timeout=60)

        def shown():
            return next((w for w in set(self.windows()) - before
                         if TITLE in self.desktop.window_name(w)), None)
        return wait_for(shown, timeout=120, what="a Chromium window showing the page")

    def quit(self):
        self.process.terminate()
        self.process.wait(timeout=60)
        self.process = None


@unittest.skipIf(CHROMIUM is None, "chromium is not installed (scripts/packages.txt lists it)")
class ChromiumSites(SiteLayouts, unittest.TestCase):
    def test_a_fresh_browser_keeps_both_sites_and_finds_them_after_a_restart(self):
        with Desktop(tray=False, accessibility=True) as desktop, Sites() as sites:
            # No outline of the restored windows: this is about where they go.
            desktop.write_settings({"restoreFlashEnabled": "false"})
            ostrel = self.start_ostrel(desktop)
            chromium = Chromium(desktop)
            numeric = chromium.open(sites.address("127.0.0.1"))
            named = chromium.open(sites.address("localhost"))
            left = place_window(desktop, numeric, *LEFT_PLACE)
            right = place_window(desktop, named, *RIGHT_PLACE)
            # Nothing has asked the browser about its pages before this capture.
            self.save(ostrel, [LABEL + " \u2014 127.0.0.1", LABEL + " \u2014 localhost"],
                      "chromium-sites-save")
            with desktop.database() as db:
                self.assertEqual(sorted(row[0] for row in db.execute("SELECT hostname FROM windows")),
                                 ["127.0.0.1", "localhost"])

            chromium.quit()
            local_file = os.path.join(desktop.folder, "page.html")
            with open(local_file, "wb") as out:
                out.write(PAGE)
            other = chromium.open("file://" + local_file)
            numeric = chromium.open(sites.address("127.0.0.1"))
            named = chromium.open(sites.address("localhost"))
            beside = place_window(desktop, other, *OTHER_PLACE)
            place_window(desktop, numeric, *RIGHT_PLACE)
            place_window(desktop, named, *LEFT_PLACE)
            ostrel.press("push button", "Restore layout")
            try:
                wait_for(lambda: stands_at(desktop, numeric, left)
                         and stands_at(desktop, named, right),
                         timeout=60, what="each window back at its own place")
                for label in (LABEL + " \u2014 127.0.0.1, Restored",
                              LABEL + " \u2014 localhost, Restored"):
                    ostrel.find(None, label)
            except AssertionError as error:
                raise AssertionError("%s; the program's log:\n%s"
                                     % (error, self.log_of(ostrel))) from None
            self.assertFalse(ostrel.accessibles(None, "Choose Windows"))
            self.assertTrue(stands_at(desktop, other, beside), "the window without a site stays")
            desktop.screenshot().save("chromium-sites-result")

            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_outside.main()
