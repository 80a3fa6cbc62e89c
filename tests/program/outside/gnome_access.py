"""What the program tells a person on GNOME while its extension does not run yet, on screen: when
the extension is missing the program puts it in place and asks for one login; when it is turned
off, to turn it on; and Recheck, or the next login, finds it running."""

import unittest

import ostrel_gnome
from ostrel_gnome import GnomeDesktop, showing
from ostrel_outside import wait_for

NOT_LOADED = "GNOME Extension Not Loaded"
LOG_IN = ("GNOME Shell loads the Ostrel extension at the next login. Log out and back in, "
          "then Recheck.")
TURNED_OFF = "GNOME Extension Turned Off"
TURN_ON = "Turn on Ostrel in the Extensions app, then Recheck."


class AccessTexts(unittest.TestCase):
    def banner(self, ostrel, title, text):
        wait_for(lambda: showing(ostrel, title), what="the banner")
        return wait_for(lambda: showing(ostrel, text), what="the banner's “%s”" % text)

    def test_a_missing_extension_is_put_in_place_for_the_next_login(self):
        with GnomeDesktop(extension="missing") as desktop:
            ostrel = desktop.start_ostrel()
            self.banner(ostrel, NOT_LOADED, LOG_IN)
            self.assertEqual(ostrel.foreign_texts(), [])
            desktop.shell_screenshot("gnome-access-missing")
            # The settings' access row says the same.
            ostrel.press("push button", "Settings…")
            ostrel.find(None, "Access means the Ostrel extension runs in GNOME Shell. " + LOG_IN)
            desktop.shell_screenshot("gnome-access-missing-settings")

            # The next login (which ends every program of the session) loads it.
            desktop.restart_shell()
            ostrel.wait_for_exit()
            ostrel = desktop.start_ostrel()
            ostrel.find("push button", "Save Layout")
            self.assertFalse(showing(ostrel, NOT_LOADED))
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_a_turned_off_extension_is_asked_to_be_turned_on(self):
        with GnomeDesktop(extension="disabled") as desktop:
            ostrel = desktop.start_ostrel()
            self.banner(ostrel, TURNED_OFF, TURN_ON)
            desktop.shell_screenshot("gnome-access-disabled")

            # The person's choice stands: the program left it off.
            self.assertNotIn(desktop.extension_info().get("State"), ("ENABLED", "ACTIVE"))
            # Turned on in the Extensions app (as `gnome-extensions` does), then Recheck: access.
            desktop.run(["gnome-extensions", "enable", "ostrel@local.ostrel.app"])
            ostrel.press("push button", "Recheck")
            wait_for(lambda: not showing(ostrel, TURNED_OFF),
                     what="the banner to go")
            desktop.shell_screenshot("gnome-access-granted")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)


if __name__ == "__main__":
    ostrel_gnome.main()
