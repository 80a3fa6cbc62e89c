"""The desktop's text size: with its font at "Sans 20" (XSETTINGS, as Xfce's or MATE's settings
daemon publishes it) or its DPI at 192 (Xft.dpi, as a HiDPI desktop sets it), every window of the
program is drawn twice as large as at the default "Sans 10": the panel, the settings window's
five pages, the save window, the layout's details, "Restore Layout", "Choose a Display" and
"Choose Windows"; each is painted and stands wholly on its monitor, under openbox and under a
compositing window manager. The whole screen is kept for each, beside the same at the default
size. The size is applied once, whichever way the desktop gives it: its DPI through XSETTINGS
("Xft/DPI", as xsettingsd and the lightweight desktops' daemons publish it) or as the Xft.dpi
resource, its font through XSETTINGS ("Gtk/FontName") or Plasma's kdeglobals: at 144 dpi or a
15-point font the panel is 1.5 times its size at 96 dpi or 10 points, at 192 dpi or 20 points
twice, never four times. Assistive technology is told where the panel and its buttons stand in the
screen's pixels at each of those sizes: a point taken from what it is told lands on the button it
was told of."""

import os
import sqlite3
import time
import unittest

import ostrel_outside
from ostrel_outside import Desktop, Rect, Timeout, extents, seed_layout, wait_for

SAVE_CURRENT_WINDOWS = os.environ.get("OSTREL_SAVE_CURRENT_WINDOWS", "")
# Ctrl+Alt+K, as the settings store keeps it.
SHORTCUT_SETTING = '"@ByteArray({\\"keyCode\\":40,\\"modifiers\\":6144})"'
PRIMARY = Rect(1280, 0, 1920, 1080)
LEFT = Rect(0, 0, 1280, 1024)
# The shell's guard against reopening the panel with the click that closed it (400 ms), with room.
PANEL_REOPEN_GUARD_SECONDS = 0.6
# The panel's width at the default size, and its border.
PANEL_WIDTH = 320


class TextSize(unittest.TestCase):
    def new_window(self, ostrel, title):
        """The program's window of this title, once it is on screen."""
        return ostrel.new_window(title)

    def look(self, desktop, window, name):
        """The window is painted and stands wholly on one monitor; the screen is kept."""
        def painted():
            # Where the window stands now: the window manager may place it after it was found.
            rect = desktop.window_geometry(window)
            return desktop.screenshot(rect).is_painted(rect)
        try:
            wait_for(painted, timeout=15, what="%s to be painted" % name)
            # Read until the window manager has placed it: while openbox frames a window, its
            # frame stands for a moment at the screen's top left, and under load that moment
            # may come after the window was painted.
            frames = []

            def on_a_monitor():
                frames.append(desktop.window_frame(window))
                return any(m.contains(frames[-1]) for m in desktop.monitors().values())
            try:
                wait_for(on_a_monitor, what="%s on a monitor" % name)
            except Timeout:
                self.fail("%s stands off its monitor: %r" % (name, frames[-1]))
        finally:
            desktop.screenshot().save("%s-%s" % (self.label, name))

    def close(self, desktop, window, what):
        desktop.close_window(window)
        wait_for(lambda: not desktop.window_is_viewable(window), what="%s to close" % what)

    def choose_in_row_menu(self, desktop, ostrel, row, *keys):
        """Opens the menu of more actions of the layout `row` and picks an item with `keys`."""
        before = set(ostrel.windows())
        ostrel.press("push button", "More actions for " + row)
        wait_for(lambda: set(ostrel.windows()) - before, what="the row's menu")
        desktop.key(*keys)

    def tour(self, label, factor, prepare, compositing=False):
        """Every window once, on a desktop that `prepare` gave its text size; under openbox, or
        under xfwm4 with its compositor."""
        self.label = "text-" + ("compositor-" if compositing else "") + label
        with Desktop(tray=False, window_manager=not compositing) as desktop:
            if compositing:
                desktop.start_compositing_window_manager()
            prepare(desktop)
            desktop.write_settings({"globalShortcut": SHORTCUT_SETTING,
                                    "restoreFlashEnabled": "false"})
            ostrel = desktop.start_ostrel()
            wait_for(lambda: desktop.key_grabbed("k", "ctrl", "alt"), what="the global shortcut")
            panel = wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            self.assertEqual(desktop.window_geometry(panel).width, PANEL_WIDTH * factor)
            self.look(desktop, panel, "panel-first-run")

            desktop.key("ctrl+alt+k")
            chooser = self.new_window(ostrel, "Restore Layout")
            self.look(desktop, chooser, "restore-layout")
            self.close(desktop, chooser, "Restore Layout")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

            # A layout of both monitors, and one whose window two open ones could be.
            left = desktop.open_window("On the left", "OstrelLeft", "500x400+100+100")
            right = desktop.open_window("On the right", "OstrelRight", "600x400+1600+200")
            wait_for(lambda: LEFT.contains(desktop.window_geometry(left)), what="the left window")
            desktop.run([SAVE_CURRENT_WINDOWS, "Both monitors"], timeout=120)
            seed_layout(desktop.database_path, "Editor", {"OstrelEditor": (0.10, 0.10, 0.40, 0.50)})
            for i, geometry in enumerate(("500x400+1400+300", "500x400+2100+500")):
                desktop.open_window(title="Editor %d" % (i + 1), cls="OstrelEditor",
                                    geometry=geometry)

            ostrel = desktop.start_ostrel()
            panel = wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            self.look(desktop, panel, "panel-layouts")

            ostrel.press("push button", "Settings…")
            settings = self.new_window(ostrel, "Ostrel Settings")
            for page in ("General", "Shortcuts", "Applications", "Storage", "About"):
                ostrel.press("page tab", page)
                self.look(desktop, settings, "settings-" + page.lower())
            self.close(desktop, settings, "the settings window")

            ostrel.press("push button", "Save")
            save = self.new_window(ostrel, "Save Layout")
            self.look(desktop, save, "save-layout")
            self.close(desktop, save, "the save window")

            self.choose_in_row_menu(desktop, ostrel, "Both monitors", "Down", "Down", "Return")
            details = self.new_window(ostrel, "Layout Details")
            self.look(desktop, details, "layout-details")
            self.close(desktop, details, "the details window")

            # "Choose Windows": two open windows could be the Editor layout's one.
            self.choose_in_row_menu(desktop, ostrel, "Editor", "Down", "Return")
            choice = self.new_window(ostrel, "Choose Windows")
            self.look(desktop, choice, "choose-windows")
            self.close(desktop, choice, "Choose Windows")

            # "Choose a Display": the layout of both monitors with the left one switched off.
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)
            desktop.run(["xrandr", "--output", "DUMMY1", "--off"])
            wait_for(lambda: "DUMMY1" not in desktop.run(["xrandr", "--listmonitors"]).stdout,
                     what="the left monitor to go")
            ostrel = desktop.start_ostrel()
            wait_for(lambda: desktop.key_grabbed("k", "ctrl", "alt"), what="the global shortcut")
            # The shortcut restores the selected layout: the one of both monitors.
            ostrel.press("push button", "Both monitors, 2 windows, not selected")
            desktop.key("ctrl+alt+k")
            prompt = self.new_window(ostrel, "Choose a Display")
            self.look(desktop, prompt, "choose-a-display")
            self.close(desktop, prompt, "Choose a Display")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_at_the_default_size(self):
        self.tour("1.0", 1, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 10"))

    def test_with_the_desktops_font_twice_as_large(self):
        self.tour("2.0", 2, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 20"))

    def test_at_the_default_size_with_a_compositor(self):
        self.tour("1.0", 1, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 10"),
                  compositing=True)

    def test_with_the_desktops_font_twice_as_large_with_a_compositor(self):
        self.tour("2.0", 2, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 20"),
                  compositing=True)

    def test_with_the_desktops_font_half_again_as_large(self):
        self.tour("1.5", 1.5, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 15"))

    def test_on_a_desktop_at_192_dpi(self):
        self.tour("192dpi", 2, lambda desktop: desktop.set_resource_dpi(192))


class UnderATopPanel(unittest.TestCase):
    """A desktop with its panel along the top (the tests' StatusNotifier host, 24 pixels) and its
    font at 10, 15 and 20 points: the panel opens below the bar, inside the work area; the save
    window it opens comes to the front with the panel stepped aside, and a name typed into it is
    saved whole. The whole screen is kept at each size."""

    def visit(self, label, points):
        with Desktop(tray="sni") as desktop:
            desktop.publish_xsettings(Gtk_FontName="Sans %d" % points)
            desktop.open_window(title="Editor", cls="OstrelEditor", geometry="500x400+1500+400")
            ostrel = desktop.start_ostrel()
            ostrel.click_tray_icon()
            panel = wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            wait_for(lambda: desktop.active_window() == panel, what="the panel to be active")
            ostrel.wait_until_active("Ostrel")
            frame = desktop.window_frame(panel)
            desktop.screenshot().save("text-top-panel-%s-panel" % label)
            self.assertGreaterEqual(frame.y, 24, frame)
            self.assertTrue(PRIMARY.contains(frame), frame)

            before = set(ostrel.windows())
            ostrel.press("push button", "Save Layout")
            save = ostrel.new_window("Save Layout", before)
            wait_for(lambda: desktop.active_window() == save, what="the save window to be active")
            ostrel.wait_until_active("Save Layout")
            wait_for(lambda: not desktop.window_is_viewable(panel), what="the panel to step aside")
            desktop.type_text("Work Day")
            desktop.screenshot().save("text-top-panel-%s-save" % label)
            desktop.key("Return")
            wait_for(lambda: not desktop.window_is_viewable(save), what="the save to end")
            connection = sqlite3.connect(desktop.database_path)
            try:
                names = [row[0] for row in connection.execute("SELECT name FROM layouts")]
            finally:
                connection.close()
            self.assertEqual(names, ["Work Day"])

            time.sleep(PANEL_REOPEN_GUARD_SECONDS)
            ostrel.click_tray_icon()
            ostrel.find("push button", "More actions for Work Day")
            ostrel.press("push button", "Quit Ostrel")
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_at_the_default_size(self):
        self.visit("1.0", 10)

    def test_half_again_as_large(self):
        self.visit("1.5", 15)

    def test_twice_as_large(self):
        self.visit("2.0", 20)


# A font as Plasma writes it into kdeglobals.
KDEGLOBALS = """[General]
ColorScheme=BreezeLight
font=Noto Sans,%d,-1,5,400,0,0,0,0,0,0,0,0,0,0,1
menuFont=Noto Sans,%d,-1,5,400,0,0,0,0,0,0,0,0,0,0,1

[KDE]
LookAndFeelPackage=org.kde.breeze.desktop
"""


def window_of(node):
    """The accessible of the top-level window that holds `node`."""
    window = node
    while window.parent is not None and window.parent.getRoleName() != "application":
        window = window.parent
    return window


def laid_out(desktop, ostrel, panel):
    """The panel's geometry once it holds its last row and the screen shows it at that size: the
    program's own measure of the window (on the accessibility bus) and the X server's agree, at
    the ratio of their widths. None before."""
    quit_row = ostrel.find("push button", "Quit Ostrel")
    window = window_of(quit_row)
    own, row = extents(window), extents(quit_row)
    shown = desktop.window_geometry(panel)
    if not own.width or not own.contains(row):
        return None
    ratio = shown.width / own.width
    return shown if abs(shown.height - own.height * ratio) <= ratio else None


class PanelSize(unittest.TestCase):
    """The panel's size at three text sizes given one way, against its size at the first."""

    def sizes(self, give, extra_env=None):
        """The panel's width and height after `give(desktop, factor)` set each text size."""
        found = {}
        with Desktop(tray=False) as desktop:
            for factor in (1, 1.5, 2):
                give(desktop, factor)
                ostrel = desktop.start_ostrel(extra_env=extra_env)
                panel = wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
                found[factor] = wait_for(lambda: laid_out(desktop, ostrel, panel),
                                         what="the panel to be laid out")
                if factor == 2:
                    desktop.screenshot().save("text-once-%s" % self.id().rsplit(".", 1)[-1])
                ostrel.press("push button", "Quit Ostrel")
                self.assertEqual(ostrel.wait_for_exit(), 0)
        return found

    def check(self, give, extra_env=None):
        sizes = self.sizes(give, extra_env)
        base = sizes[1]
        self.assertEqual(base.width, PANEL_WIDTH, sizes)
        for factor in (1.5, 2):
            size = sizes[factor]
            self.assertEqual(size.width, PANEL_WIDTH * factor, sizes)
            # The text's lines round to whole pixels of their own.
            self.assertAlmostEqual(size.height / base.height, factor, delta=0.05 * factor,
                                   msg=repr(sizes))

    def test_the_dpi_through_xsettings_alone(self):
        self.check(lambda desktop, factor: desktop.publish_xsettings(
            Xft_DPI=int(96 * factor) * 1024))

    def test_the_dpi_as_the_resource_alone(self):
        self.check(lambda desktop, factor: desktop.set_resource_dpi(int(96 * factor)))

    def test_the_dpi_through_xsettings_over_another_resource(self):
        # The daemon's DPI is the desktop's: Qt takes it in the resource's stead.
        def give(desktop, factor):
            desktop.set_resource_dpi(96 * 3)
            desktop.publish_xsettings(Xft_DPI=int(96 * factor) * 1024)
        self.check(give)

    def test_the_resource_under_a_daemon_that_leaves_the_dpi_to_the_toolkits(self):
        # A daemon's -1 leaves Qt with no DPI at all: the program applies the resource's.
        def give(desktop, factor):
            desktop.publish_xsettings(Xft_DPI=-1, Gtk_FontName="Sans 10")
            desktop.set_resource_dpi(int(96 * factor))
        self.check(give)

    def test_the_font_through_xsettings(self):
        self.check(lambda desktop, factor: desktop.publish_xsettings(
            Gtk_FontName="Sans %d" % int(10 * factor)))

    def test_plasmas_font_in_kdeglobals(self):
        def give(desktop, factor):
            os.makedirs(desktop.env["XDG_CONFIG_HOME"], exist_ok=True)
            with open(os.path.join(desktop.env["XDG_CONFIG_HOME"], "kdeglobals"), "w",
                      encoding="utf-8") as out:
                out.write(KDEGLOBALS % (int(10 * factor), int(10 * factor)))
        self.check(give, extra_env={"XDG_CURRENT_DESKTOP": "KDE"})


class AccessibleExtents(unittest.TestCase):
    """Where the accessibility bus says the panel and a button in it stand, against where the X
    server has the panel, at each text size: a magnifier follows that place, and a click there
    through the accessibility bus has to land on the button."""

    def check(self, factor, give, give_later=None):
        """At the text size `give` set before the program started, or `give_later` while it
        runs."""
        with Desktop(tray=False) as desktop:
            give(desktop)
            ostrel = desktop.start_ostrel()
            panel = wait_for(lambda: next(iter(ostrel.windows()), None), what="the panel")
            if give_later:
                wait_for(lambda: laid_out(desktop, ostrel, panel), what="the panel at first")
                give_later(desktop)
                wait_for(lambda: desktop.window_geometry(panel).width == PANEL_WIDTH * factor,
                         what="the panel to grow")
            shown = wait_for(lambda: laid_out(desktop, ostrel, panel),
                             what="the panel to be laid out")
            self.assertEqual(shown.width, PANEL_WIDTH * factor)
            button = ostrel.find("push button", "Quit Ostrel")
            window = window_of(button)
            told = extents(window)
            # Within a pixel or two: Qt rounds a window's place in its own units.
            for edge in ("x", "y", "right", "bottom"):
                self.assertAlmostEqual(getattr(told, edge), getattr(shown, edge), delta=2,
                                       msg="the panel told at %r, shown at %r" % (told, shown))
            place = extents(button)
            slack = Rect(shown.x - 2, shown.y - 2, shown.width + 4, shown.height + 4)
            self.assertTrue(slack.contains(place), "Quit Ostrel told at %r, outside the panel at %r"
                            % (place, shown))
            desktop.screenshot().save("text-extents-%s" % self.id().rsplit(".", 1)[-1])

            # A hit test at the button's middle, in the screen's pixels, finds the button.
            import pyatspi  # pylint: disable=import-outside-toplevel
            x, y = place.center()
            hit = window.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
            self.assertIsNotNone(hit, "nothing at %d,%d" % (x, y))
            self.assertEqual((hit.name, hit.getRole()), (button.name, button.getRole()))
            self.assertTrue(button.queryComponent().contains(x, y, pyatspi.DESKTOP_COORDS))
            # And the pointer sent there presses it.
            desktop.click(x, y)
            self.assertEqual(ostrel.wait_for_exit(), 0)

    def test_at_the_default_size(self):
        self.check(1, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 10"))

    def test_with_the_desktops_font_half_again_as_large(self):
        self.check(1.5, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 15"))

    def test_with_the_desktops_font_twice_as_large(self):
        self.check(2, lambda desktop: desktop.publish_xsettings(Gtk_FontName="Sans 20"))

    def test_on_a_desktop_at_192_dpi(self):
        # Qt scales by this DPI itself; the program adds nothing.
        self.check(2, lambda desktop: desktop.set_resource_dpi(192))

    def test_on_a_desktop_that_doubles_its_dpi_while_the_program_runs(self):
        # Qt follows a settings daemon's new DPI at once, with the program's windows open.
        self.check(2, lambda desktop: desktop.publish_xsettings(Xft_DPI=96 * 1024),
                   lambda desktop: desktop.publish_xsettings(Xft_DPI=192 * 1024))


if __name__ == "__main__":
    ostrel_outside.main()
