"""The program as the Debian package installed it (OSTREL_EXECUTABLE names it; the Debian lanes
install the package in their roots) on a headless GNOME Shell that started after the install, as
a person meets it at the next login: GNOME Shell found the package's extension beside the program
and runs it only once it is turned on; the program's first start turns it on, with no command
typed and no log-out, and from then on the extension answers the installed program, which puts
no copy of its own in the home folder. Run only where the build was told of an installed program
(OSTREL_INSTALLED_PROGRAM)."""

import os
import unittest

import ostrel_gnome
import ostrel_outside
from ostrel_gnome import GnomeDesktop, showing
from ostrel_outside import wait_for, within

UUID = "ostrel@local.ostrel.app"


class InstalledOnGnome(unittest.TestCase):
    def test_the_packages_extension_answers_the_installed_program(self):
        program = os.path.realpath(ostrel_outside.EXECUTABLE)
        packaged = os.path.join(os.path.dirname(os.path.dirname(program)), "share", "gnome-shell",
                                "extensions", UUID)
        # The harness's own copy of the extension stays out: only the package's is there.
        with GnomeDesktop(extension="missing") as desktop:
            self.assertEqual(os.path.realpath(desktop.extension_info().get("Path", "")), packaged)
            self.assertNotIn(desktop.extension_info().get("State"), ("ENABLED", "ACTIVE"))
            desktop.open_test_window("gtk3", "Notes")
            ostrel = desktop.start_ostrel()
            # The program turned it on, and it answers: nothing asked of the person.
            wait_for(lambda: ostrel.accessibles("push button", "Save Layout"), what="the panel")
            wait_for(lambda: desktop.extension_info().get("State") in ("ENABLED", "ACTIVE"),
                     what="the extension running")
            wait_for(lambda: not showing(ostrel, "Recheck"), what="access")
            self.assertIn(UUID, desktop.run(["gsettings", "get", "org.gnome.shell",
                                             "enabled-extensions"]).stdout)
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
