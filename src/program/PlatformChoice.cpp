#include "program/PlatformChoice.h"

#include "program/DesktopChoice.h"

#include "system/x11/X11Connection.h"

#include <QDir>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QtGlobal>

namespace ostrel {

namespace {

// Qt 6.11's xcb plugin dies on KWin 6.7's Xwayland when it hears that an input device changed
// (it reads the seat of a pointing device it never made). Without XInput 2 the plugin hears of no
// devices; under Xwayland that costs only smooth scrolling and touch points, which then arrive as
// core pointer events. A user's own choice of the variable is kept.
void keepXInputAwayOnXwayland()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_XI2")) {
        qputenv("QT_XCB_NO_XI2", "1");
    }
}

} // namespace

bool choosePlatform()
{
    const bool waylandSession = isWaylandSession(QProcessEnvironment::systemEnvironment());
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (waylandSession && qgetenv("QT_QPA_PLATFORM") == "xcb") {
            keepXInputAwayOnXwayland();
        }
        return true;
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && x11::X11Connection::open({}, 2.0)) {
        // On a Wayland desktop the program's windows stay on Xwayland, the only place where a
        // client places its windows and overlays itself; Qt would otherwise pick Wayland.
        if (waylandSession) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            keepXInputAwayOnXwayland();
        }
        return true;
    }
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                         + QStringLiteral("/platforms"));
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    return false;
}

} // namespace ostrel
