"""`cmake --install` into a prefix, on a headless GNOME Shell that was running before the install,
as a person meets it: the program started from the prefix says its extension runs from the next
login, and has turned it on for it; after one log-out (the Shell started again) the extension
runs without a command typed, and the global shortcut brings a window back. Into ~/.local the
extension lands in the folder the Shell looks in; into a prefix the Shell never looks in, the
program puts its own copy there."""

import os
import subprocess
import sys
import unittest

import ostrel_gnome
from ostrel_gnome import GnomeDesktop, showing
from ostrel_outside import Ostrel, save_from_panel, wait_for

BUILD_DIR = os.environ.get("OSTREL_BUILD_DIR", "")
UUID = "ostrel@local.ostrel.app"
NOT_LOADED = "GNOME Extension Not Loaded"
LOG_IN = ("GNOME Shell loads the Ostrel extension at the next login. Log out and back in, "
          "then Recheck.")
# Ctrl+Alt+K, as the settings store it, and the evdev codes that press it.
SHORTCUT_SETTING = '"@ByteArray({\\"keyCode\\":40,\\"modifiers\\":6144})"'
SHORTCUT_KEYS = (29, 56, 37)
SAVED = (200, 150, 500, 400)
AWAY = (760, 480, 500, 400)


class InstalledIntoAPrefix(unittest.TestCase):
    def frame_of(self, desktop, window):
        return next((tuple(w["frame"]) for w in desktop.shell_windows() if w["id"] == window),
                    None)

    def at(self, desktop, window, frame):
        now = self.frame_of(desktop, window)
        return now is not None and all(abs(a - b) <= 4 for a, b in zip(now, frame))

    def start(self, desktop, program):
        ostrel = Ostrel(desktop, desktop.spawn([program]))
        ostrel.wait_until_ready()
        return ostrel

    def install_and_log_in_once(self, prefix_in_home):
        with GnomeDesktop(extension="missing") as desktop:
            home = desktop.env["HOME"]
            prefix = os.path.join(home, prefix_in_home)
            subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", prefix], check=True,
                           stdout=subprocess.DEVNULL)
            program = os.path.join(prefix, "bin", "ostrel")

            # The Shell found no extension when the session started: the program says so, and
            # what it says holds, since it turned the extension on for the next login.
            ostrel = self.start(desktop, program)
            wait_for(lambda: showing(ostrel, NOT_LOADED), what="the banner")
            wait_for(lambda: showing(ostrel, LOG_IN), what="the banner's “%s”" % LOG_IN)
            self.assertIn(UUID, desktop.run(["gsettings", "get", "org.gnome.shell",
                                             "enabled-extensions"]).stdout)
            wait_for(lambda: showing(ostrel, "Save Layout"), what="the panel loaded")
            desktop.shell_screenshot("gnome-prefix-before-login", read=False)
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            desktop.write_settings({"globalShortcut": SHORTCUT_SETTING})

            # One log-out: the extension runs, from the user's folder of extensions.
            desktop.restart_shell()
            info = desktop.extension_info()
            self.assertIn(info.get("State"), ("ENABLED", "ACTIVE"))
            self.assertEqual(os.path.realpath(info.get("Path", "")), os.path.realpath(
                os.path.join(home, ".local", "share", "gnome-shell", "extensions", UUID)))

            window = desktop.open_test_window("gtk3", "Notes", 500, 400)
            desktop.move(window, *SAVED)
            wait_for(lambda: self.at(desktop, window, SAVED), what="the window at its place")
            ostrel = self.start(desktop, program)
            ostrel.find("push button", "Save Layout")
            self.assertFalse(showing(ostrel, NOT_LOADED))
            save_from_panel(ostrel, "Desk")
            desktop.move(window, *AWAY)
            wait_for(lambda: self.at(desktop, window, AWAY), what="the window moved away")
            desktop.focus(window)
            desktop.keys(*SHORTCUT_KEYS)
            wait_for(lambda: self.at(desktop, window, SAVED), timeout=60,
                     what="the window back at its place after the shortcut")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_into_the_users_local_folder(self):
        self.install_and_log_in_once(".local")

    def test_into_a_prefix_the_shell_never_looks_in(self):
        self.install_and_log_in_once("opt/ostrel")


if __name__ == "__main__":
    if not BUILD_DIR and len(sys.argv) == 1:
        raise SystemExit("OSTREL_BUILD_DIR does not name the build (run through CTest)")
    ostrel_gnome.main()
