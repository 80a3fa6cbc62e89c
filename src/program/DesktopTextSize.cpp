#include "program/DesktopTextSize.h"

#include "system/x11/X11Connection.h"
#include "system/x11/XSettings.h"
#include "ui/panel/UiScale.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtGlobal>

namespace ostrel {

namespace {

constexpr double connectTimeout = 2.0;

// Plasma keeps its interface font in kdeglobals; its settings daemon publishes it for GTK too, but
// not everywhere it runs.
std::optional<double> plasmaFontSize()
{
    if (!qgetenv("XDG_CURRENT_DESKTOP").toUpper().contains("KDE")) {
        return std::nullopt;
    }
    const QString path =
        QStandardPaths::locate(QStandardPaths::GenericConfigLocation, QStringLiteral("kdeglobals"));
    return path.isEmpty() ? std::nullopt : kdeFontSize(path);
}

} // namespace

std::optional<double> kdeFontSize(const QString &path)
{
    const QSettings globals(path, QSettings::IniFormat);
    // The INI reader gives the keys of [General] as top-level ones, and splits the description at
    // its commas.
    const QString font = globals.value(QStringLiteral("font")).toStringList().join(',');
    return font.isEmpty() ? std::nullopt : UiScale::pointSize(font);
}

void applyDesktopTextSize()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform != "xcb" && !(platform.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY"))) {
        return;
    }
    const std::shared_ptr<x11::X11Connection> connection =
        x11::X11Connection::open({}, connectTimeout);
    if (!connection) {
        return;
    }
    const x11::XSettings::Text text = x11::XSettings::readText(*connection);
    UiScale::Desktop desktop;
    desktop.fontPointSize = text.fontName ? UiScale::pointSize(*text.fontName) : plasmaFontSize();
    desktop.settingsDpi = text.dpi;
    desktop.resourceDpi = text.resourceDpi;
    UiScale::apply(UiScale::factor(desktop));
}

} // namespace ostrel
