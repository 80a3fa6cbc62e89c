"""The tray icon on the panels of the desktops a person meets, each in its light and its dark
look: Xfce's xfce4-panel and MATE's mate-panel (StatusNotifier hosts that look the icon up by its
name), LXDE's lxpanel and tint2 (XEmbed trays that show the program's pixels), and Plasma's
plasmashell where it is installed. On each, the glyph and its outline read at 4.5 : 1 or better
against the panel around it, measured from the screen's pixels; the pictures are kept."""

import os
import shutil
import subprocess
import time
import unittest

import ostrel_outside
from ostrel_outside import Desktop, Rect, contrast, glyph_contrast, wait_for

# The primary monitor in root coordinates.
PRIMARY = Rect(1280, 0, 1920, 1080)
# What the icon must keep against its panel, as text must (WCAG AA).
LEGIBLE = 4.5

XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="%(dark)s"/>
    <property name="panel-1" type="empty">%(background)s
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="output-name" type="string" value="Primary"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""

# An Xfce panel's own background colour (its preferences' "Solid color").
PANEL_COLOUR = """
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="%s"/>
        <value type="double" value="%s"/>
        <value type="double" value="%s"/>
        <value type="double" value="1"/>
      </property>"""

# LXDE's own panel: its dark background picture, or the light GTK theme.
LXPANEL = """Global {
    edge=top
    allign=left
    margin=0
    widthtype=percent
    width=100
    height=26
    transparent=0
    setdocktype=1
    setpartialstrut=1
    usefontcolor=0
    background=%(background)d
    backgroundfile=/usr/share/lxpanel/images/background.png
    iconsize=24
}
Plugin {
    type = space
    expand=1
    Config {
        Size=2
    }
}
Plugin {
    type = tray
}
"""


def installed(*programs):
    return all(shutil.which(p) or os.access(p, os.X_OK) for p in programs)


def changed(before, after):
    """Where a new icon appeared between two pictures of one rectangle: the leftmost group of
    differing pixels of an icon's size (pixels up to two apart belong together), not a panel's
    handle that moved aside or a clock that turned meanwhile."""
    rect = before.rect
    differ = {(x, y) for y in range(rect.y, rect.bottom) for x in range(rect.x, rect.right)
              if before.pixel(x, y) != after.pixel(x, y)}
    groups = []
    while differ:
        stack = [differ.pop()]
        group = list(stack)
        while stack:
            x, y = stack.pop()
            for dx in range(-2, 3):
                for dy in range(-2, 3):
                    neighbour = (x + dx, y + dy)
                    if neighbour in differ:
                        differ.remove(neighbour)
                        stack.append(neighbour)
                        group.append(neighbour)
        xs = [x for x, _ in group]
        ys = [y for _, y in group]
        box = Rect(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        if 12 <= box.width <= 48 and 10 <= box.height <= 48:
            groups.append(box)
    return min(groups, key=lambda box: box.x) if groups else None


def legibility(shot, icon):
    """The panel's colour beside the icon, the contrast the icon's outline keeps against it (that
    of its (2 × width)-th most contrasting pixel: enough pixels to trace the glyph all round),
    and the glyph's own (see glyph_contrast)."""
    counts = {}
    for pixel in shot.pixels(Rect(icon.x - 6, icon.y, 4, icon.height)):
        counts[pixel] = counts.get(pixel, 0) + 1
    panel = max(counts, key=counts.get)
    ratios = sorted((contrast(p, panel) for p in shot.pixels(icon)), reverse=True)
    outline = ratios[min(len(ratios), 2 * icon.width) - 1]
    body, _ = glyph_contrast(shot, icon, panel)
    return panel, outline, body


class DesktopPanels(unittest.TestCase):
    def check_icon(self, desktop, bar, name):
        """Starts the program on a desktop whose tray is ready and measures its icon in `bar`."""
        # The panel drawn and still before the program comes: the same looks for a second and a
        # half (a panel may fade in).
        def still():
            shots = []
            for _ in range(5):
                shots.append(desktop.screenshot(bar))
                time.sleep(0.3)
            same = all(shot.pixels(bar) == shots[0].pixels(bar) for shot in shots)
            return shots[-1] if same else None
        before = wait_for(still, what="the panel to be drawn")
        ostrel = desktop.start_ostrel()

        def drawn():
            shot = still()
            box = changed(before, shot) if shot else None
            return (shot, box) if box else None
        after, icon = wait_for(drawn, what="the tray icon to be drawn")
        panel, outline, body = legibility(after, icon)
        report = "%s: panel #%02x%02x%02x, icon %r, outline %.2f : 1, glyph %.2f : 1" % (
            name, panel[0], panel[1], panel[2], icon, outline, body)
        print(report, flush=True)
        desktop.screenshot().save("panels-" + name)
        around = Rect(icon.x - 40, bar.y, icon.width + 80, bar.height)
        desktop.screenshot(around).save("panels-%s-icon" % name)
        self.assertGreaterEqual(outline, LEGIBLE, report)
        # The glyph itself, not only its outline: where the tray shows the panel behind the icon
        # (XEmbed) the program picks the ink by it; a StatusNotifier host draws the icon in its
        # own theme's colours.
        self.assertGreaterEqual(body, LEGIBLE, report)
        self.assertTrue(ostrel.is_running())

    # --- Xfce -------------------------------------------------------------------------------

    def xfce(self, dark, theme_dark=None):
        """Xfce's panel, dark or light, under the desktop's theme (by default the panel's)."""
        if not installed("xfce4-panel", "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"):
            self.skipTest("xfce4-panel is not installed")
        theme_dark = dark if theme_dark is None else theme_dark
        with Desktop(tray=False) as desktop:
            # The desktop's theme, as its settings daemon publishes it.
            desktop.publish_xsettings(Net_ThemeName="Adwaita-dark" if theme_dark else "Adwaita")
            folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                                  "xfce-perchannel-xml")
            os.makedirs(folder)
            # A panel of another colour than its theme's: a colour of its own, as a person picks
            # it in the panel's preferences.
            background = "" if theme_dark == dark else PANEL_COLOUR % (
                (0.17,) * 3 if dark else (0.94,) * 3)
            with open(os.path.join(folder, "xfce4-panel.xml"), "w", encoding="utf-8") as out:
                out.write(XFCE_PANEL % {"dark": "true" if theme_dark else "false",
                                        "background": background})
            env = {"XDG_CURRENT_DESKTOP": "XFCE",
                   "GTK_THEME": "Adwaita:dark" if theme_dark else "Adwaita"}
            desktop.spawn(["/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"], extra_env=env,
                          quiet=True)
            wait_for(lambda: desktop.bus_has("org.xfce.Xfconf"), what="xfconfd")
            desktop.spawn(["xfce4-panel"], extra_env=env, quiet=True)
            wait_for(lambda: desktop.bus_has("org.kde.StatusNotifierWatcher"),
                     what="the panel's status tray")
            self.check_icon(desktop, Rect(PRIMARY.right - 200, 0, 200, 26),
                            "xfce-" + ("dark" if dark else "light")
                            + ("" if theme_dark == dark else "-under-a-%s-theme"
                               % ("dark" if theme_dark else "light")))

    def test_xfce_light(self):
        self.xfce(False)

    def test_xfce_dark(self):
        self.xfce(True)

    def test_xfce_light_panel_under_a_dark_theme(self):
        self.xfce(False, theme_dark=True)

    def test_xfce_dark_panel_under_a_light_theme(self):
        self.xfce(True, theme_dark=False)

    # --- MATE -------------------------------------------------------------------------------

    def mate(self, theme):
        applet = "/usr/lib/mate-panel/notification-area-applet"
        if not installed("mate-panel", applet) or not os.path.isdir("/usr/share/themes/" + theme):
            self.skipTest("mate-panel or the %s theme is not installed" % theme)
        with Desktop(tray=False) as desktop:
            # The desktop's theme, as its settings daemon publishes it.
            desktop.publish_xsettings(Net_ThemeName=theme)
            env = {"GSETTINGS_BACKEND": "keyfile", "GTK_THEME": theme,
                   "XDG_CURRENT_DESKTOP": "MATE"}
            # The notification area is an applet the panel asks the bus for; the test's bus
            # starts nothing by itself.
            desktop.spawn([applet], extra_env=env, quiet=True)
            wait_for(lambda: desktop.bus_has("org.mate.panel.applet.NotificationAreaAppletFactory"),
                     what="the notification area")
            desktop.spawn(["mate-panel"], extra_env=env, quiet=True)
            wait_for(lambda: desktop.bus_has("org.kde.StatusNotifierWatcher"),
                     what="the panel's notification area")
            self.check_icon(desktop, Rect(PRIMARY.right - 300, 0, 300, 24), "mate-" + theme)

    def test_mate_light_menta(self):
        self.mate("Menta")

    def test_mate_dark_blackmate(self):
        self.mate("BlackMATE")

    # --- LXDE -------------------------------------------------------------------------------

    def lxde(self, dark):
        if not installed("lxpanel"):
            self.skipTest("lxpanel is not installed")
        with Desktop(tray=False) as desktop:
            # A light theme, as LXDE's own (Clearlooks), over the panel's own colour.
            desktop.publish_xsettings(Net_ThemeName="Clearlooks")
            folder = os.path.join(desktop.env["XDG_CONFIG_HOME"], "lxpanel", "default")
            os.makedirs(os.path.join(folder, "panels"))
            with open(os.path.join(folder, "panels", "panel"), "w", encoding="utf-8") as out:
                out.write(LXPANEL % {"background": 1 if dark else 0})
            with open(os.path.join(folder, "config"), "w", encoding="utf-8") as out:
                out.write("[Command]\n")
            desktop.spawn(["lxpanel", "--profile", "default"],
                          extra_env={"XDG_CURRENT_DESKTOP": "LXDE"}, quiet=True)
            wait_for(lambda: desktop.selection_owned("_NET_SYSTEM_TRAY_S0"), what="lxpanel's tray")
            self.check_icon(desktop, Rect(0, 0, PRIMARY.right, 26),
                            "lxde-" + ("dark" if dark else "light"))

    def test_lxde_light(self):
        self.lxde(False)

    def test_lxde_dark(self):
        self.lxde(True)

    # --- openbox with tint2 -----------------------------------------------------------------

    def tint2(self, dark):
        if not installed("tint2"):
            self.skipTest("tint2 is not installed")
        with Desktop(tray=False) as desktop:
            # A light theme, while tint2 draws its panel in its own colour.
            desktop.publish_xsettings(Net_ThemeName="Clearlooks")
            desktop.start_tint2(colour="#000000" if dark else "#eeeeee")
            self.check_icon(desktop, Rect(PRIMARY.x, 0, PRIMARY.width, 28),
                            "tint2-" + ("dark" if dark else "light"))

    # --- KDE Plasma ---------------------------------------------------------------------------

    def plasma(self, dark):
        activities = "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd"
        if not installed("plasmashell", "kded5", activities):
            self.skipTest("plasmashell is not installed")
        with Desktop(tray=False) as desktop:
            # The desktop's theme, as its settings daemon publishes it.
            desktop.publish_xsettings(Net_ThemeName="Breeze-Dark" if dark else "Breeze")
            config = desktop.env["XDG_CONFIG_HOME"]
            os.makedirs(config, exist_ok=True)
            if dark:
                with open(os.path.join(config, "plasmarc"), "w", encoding="utf-8") as out:
                    out.write("[Theme]\nname=breeze-dark\n")
                with open(os.path.join(config, "kdeglobals"), "w", encoding="utf-8") as out:
                    out.write("[General]\nColorScheme=BreezeDark\n")
            env = {"XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
                   "KDE_SESSION_VERSION": "5", "QT_QUICK_BACKEND": "software"}
            # What a Plasma session starts besides the shell, which the test's bus does not
            # start by itself: the activities, and kded with the StatusNotifier watcher.
            desktop.spawn([activities], extra_env=env, quiet=True)
            wait_for(lambda: desktop.bus_has("org.kde.ActivityManager"), what="the activities")
            desktop.spawn(["kded5"], extra_env=env, quiet=True)
            desktop.spawn(["plasmashell", "--no-respawn"], extra_env=env, quiet=True)
            wait_for(lambda: desktop.bus_has("org.kde.StatusNotifierWatcher"), timeout=90,
                     what="Plasma's system tray")

            def panel_shown():
                # The panel slides in once its dock window is mapped at the monitor's foot.
                for window in desktop.windows_of_class("plasmashell"):
                    geometry = desktop.window_geometry(window, check=False)
                    if ("DOCK" in desktop.window_property(window, "_NET_WM_WINDOW_TYPE")
                            and geometry and geometry.bottom == PRIMARY.bottom
                            and desktop.window_is_viewable(window)):
                        return True
                return False
            wait_for(panel_shown, timeout=60, what="Plasma's panel")
            # The panel along the bottom of the primary monitor, its tray at the right.
            self.check_icon(desktop, Rect(PRIMARY.right - 300, PRIMARY.bottom - 44, 260, 44),
                            "plasma-" + ("dark" if dark else "light"))

    def test_plasma_light_breeze(self):
        self.plasma(False)

    def test_plasma_dark_breeze_dark(self):
        self.plasma(True)

    def test_tint2_light(self):
        self.tint2(False)

    def test_tint2_dark(self):
        self.tint2(True)


if __name__ == "__main__":
    ostrel_outside.main()
