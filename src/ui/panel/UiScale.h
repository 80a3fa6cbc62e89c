#pragma once

#include <QString>

#include <optional>

namespace ostrel {

// The one helper by which every window of the program grows with the desktop's text. The
// measures of the views (the panel's 320 points, the windows' 640, every padding and font size)
// are the proportions at the desktop's default text size; the program is drawn larger as a whole,
// by Qt's own scaling, so that text and layout grow together and nothing is cut or pushed over.
// Each part of the size is applied once:
//
// - the desktop's DPI against 96 Qt's xcb platform applies by itself (also on Wayland, where the
//   program's windows are on Xwayland): the XSETTINGS "Xft/DPI" where a settings daemon publishes
//   one, else Xft.dpi of the X resources. Only where Qt finds none (a daemon that publishes -1
//   over a resource's DPI) does the program apply the resource's;
// - the desktop's font size against the default 10 points (Xfce's, MATE's, LXDE's "Sans 10",
//   KDE's "Noto Sans 10"; GNOME's 11 counts as its default size, and GNOME's text-scaling-factor
//   reaches the program as the DPI), in quarter steps so that lines stay sharp, never smaller:
//   Qt never applies it.
//
// The factor is fixed when the program starts: Qt takes it before its first window.
namespace UiScale {

struct Desktop {
    // The point size of the desktop's interface font, where it says.
    std::optional<double> fontPointSize;
    // XSETTINGS "Xft/DPI" as published, in 1024ths of a dot per inch (-1: the toolkits' own).
    std::optional<qint32> settingsDpi;
    // Xft.dpi of the X resources.
    std::optional<double> resourceDpi;
};

// The DPI Qt's xcb platform scales by (against 96), as it reads it; absent where it reads none.
std::optional<double> qtDpi(const Desktop &desktop);

// How much larger than at the default text size the program is drawn beyond what Qt applies by
// itself (see qtDpi); 1 where Qt's own scaling already gives the desktop's size.
double factor(const Desktop &desktop);

// The point size in a font description as the desktops write it: "Sans Bold 14" (GTK, XSETTINGS)
// or "Noto Sans,10,-1,5,50,0,0,0,0,0" (KDE); absent where it names none.
std::optional<double> pointSize(const QString &description);

// Hands the factor to Qt; call before the application object is made. A scale the user set for
// Qt (QT_SCALE_FACTOR) is left as it is.
void apply(double factor);

} // namespace UiScale

} // namespace ostrel
