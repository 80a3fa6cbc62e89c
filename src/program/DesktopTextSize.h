#pragma once

#include <QString>

#include <optional>

namespace ostrel {

// Before the application object is made: reads what the desktop says about its text size on the
// display the program's windows go to (XSETTINGS, the X resources, KDE's own font setting where
// no settings daemon publishes one) and hands the factor to Qt (see UiScale). Nothing without an
// X server.
void applyDesktopTextSize();

// The point size of Plasma's interface font ("font" of [General]) in the kdeglobals file at
// `path`; absent where it names none.
std::optional<double> kdeFontSize(const QString &path);

} // namespace ostrel
