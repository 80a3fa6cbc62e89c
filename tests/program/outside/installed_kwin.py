"""The program as the Debian package installed it (OSTREL_EXECUTABLE names it; the Debian lanes
install the package in their roots), started on a headless KWin as a person starts it after
installing: it loads its KWin script, which answers it, so its save window lists the windows KWin
reports. Run only where the build was told of an installed program (OSTREL_INSTALLED_PROGRAM)."""

import unittest

import ostrel_outside
from ostrel_outside import Desktop, wait_for, within


def removable(window):
    """The applications the save window lists (each row's "Remove <application>" button)."""
    return [node.name[len("Remove "):] for node in ostrel_outside.descendants(window, "push button")
            if node.name.startswith("Remove ")]


class InstalledOnKWin(unittest.TestCase):
    def test_its_script_answers_it_and_reports_the_windows(self):
        with Desktop(tray="sni", compositor="kwin") as desktop:
            desktop.open_native_window("gtk3", "Notes", "org.ostrel.Notes")
            ostrel = desktop.start_ostrel()
            wait_for(lambda: desktop.sni("item") != "none", what="the item to register")
            desktop.spawn([ostrel_outside.EXECUTABLE])
            wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            ostrel.press("push button", "Save Layout")
            window = ostrel.find("filler", "Save Layout")
            wait_for(lambda: within(window, "text", "Name"), what="the name field")
            self.assertIn("org.ostrel.Notes", removable(window))
            self.assertEqual(desktop.sni("choose Quit Ostrel"), "ok")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_outside.main()
