"""The program as the Debian package installed it (OSTREL_EXECUTABLE names it; the Debian lanes
install the package in their roots) on a headless GNOME Shell that started after the install, as
a person meets it at the next login: GNOME Shell found the package's extension beside the program,
the person turns it on, and from then on the extension answers the installed program, which puts
no copy of its own in the home folder. Run only where the build was told of an installed program
(OSTREL_INSTALLED_PROGRAM)."""

import os
import unittest

import ostrel_gnome
import ostrel_outside
from ostrel_gnome import GnomeDesktop, showing
from ostrel_outside import wait_for, within

UUID = "ostrel@local.ostrel.app"


def extension_info(desktop):
    """What GNOME Shell says of the extension (`gnome-extensions info`): {"Path": ..., "State": ...}."""
    output = desktop.run(["gnome-extensions", "info", UUID], check=False).stdout
    return dict(line.strip().split(": ", 1) for line in output.splitlines() if ": " in line)


class InstalledOnGnome(unittest.TestCase):
    def test_the_packages_extension_answers_the_installed_program(self):
        program = os.path.realpath(ostrel_outside.EXECUTABLE)
        packaged = os.path.join(os.path.dirname(os.path.dirname(program)), "share", "gnome-shell",
                                "extensions", UUID)
        # The harness's own copy of the extension stays out: only the package's is there.
        with GnomeDesktop(extension="missing") as desktop:
            self.assertEqual(os.path.realpath(extension_info(desktop).get("Path", "")), packaged)
            desktop.open_test_window("gtk3", "Notes")
            ostrel = desktop.start_ostrel()
            # Turned on as the README says, then Recheck: the extension answers this program.
            desktop.run(["gnome-extensions", "enable", UUID])
            ostrel.press("push button", "Recheck")
            wait_for(lambda: not showing(ostrel, "Recheck"), what="access")
            self.assertIn(extension_info(desktop).get("State"), ("ENABLED", "ACTIVE"))
            ostrel.press("push button", "Save Layout")
            window = ostrel.find("filler", "Save Layout")
            wait_for(lambda: within(window, "text", "Name"), what="the name field")
            self.assertTrue([node for node in ostrel_outside.descendants(window, "push button")
                             if node.name.startswith("Remove ")], "no window listed")
            user_copy = os.path.join(desktop.env["XDG_DATA_HOME"], "gnome-shell", "extensions", UUID)
            self.assertFalse(os.path.exists(user_copy), "a copy of its own in " + user_copy)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_gnome.main()
