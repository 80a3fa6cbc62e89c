#pragma once

#include "model/AccessTexts.h"
#include "program/DesktopAssembly.h"

#include <QDBusConnection>
#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace ostrel {

// What tells which desktop the program starts in. A Wayland session (WAYLAND_DISPLAY, or
// XDG_SESSION_TYPE=wayland) is never an X11 one, though Xwayland answers on DISPLAY there: the
// compositor's list already holds the Xwayland windows, and a key grabbed on Xwayland's root is
// never pressed while a native window has the focus.
struct DesktopFacts {
    bool waylandSession = false;
    bool hasDisplay = false;
    // The services on the session bus; asked only in a Wayland session, where they tell the
    // compositor.
    QSet<QString> busNames;
    QProcessEnvironment environment;
};

// One desktop the program can stand on. Its assembly (`src/program/<Name>Assembly.cpp`) tells
// of it in a function `DesktopKind <name>Desktop()`, which the build finds there: no other file
// lists the desktops.
struct DesktopKind {
    // How the program and its tests name it ("x11", "kwin", "gnome").
    QString name;
    // How a person is told of it, after "on" ("KDE Plasma on Wayland"): the help and the
    // warning on a desktop the program does not know list these.
    QString description;
    // Where a person logs in to reach it, after "Log in to" ("KDE Plasma", "an X11 desktop"):
    // what the program says on a desktop it does not know lists these.
    QString loginName;
    // Where several desktops know a session for theirs, the highest rank takes it.
    int rank = 0;
    // Whether the session is this desktop's.
    std::function<bool(const DesktopFacts &)> recognises;
    // Its assembly; null where the desktop does not answer after all.
    std::function<std::unique_ptr<DesktopAssembly>(const DesktopSetup &)> assemble;
};

// Every desktop built into the program, the highest rank first.
const QList<DesktopKind> &desktopKinds();

// The names of a session no desktop takes: a Wayland compositor the program cannot reach
// windows through, and neither a Wayland session nor a display.
inline const QString otherWaylandDesktop = QStringLiteral("otherWayland");
inline const QString noDesktop = QStringLiteral("none");

// The name of the desktop that takes the session.
QString chooseDesktop(const DesktopFacts &facts);

// Whether the environment is a Wayland session's.
bool isWaylandSession(const QProcessEnvironment &environment);

// The facts of this process's environment and session bus.
DesktopFacts desktopFacts(const QProcessEnvironment &environment, QDBusConnection sessionBus);

// The named desktop's assembly; the unavailable desktop's where the desktop offers nothing or
// does not answer, with the texts that say why.
std::unique_ptr<DesktopAssembly> assembleDesktop(const QString &desktop, const DesktopSetup &setup);

// The desktops the program stands on, each with "on", joined by `lastJoin` ("and", "or"):
// "on A, on B and on C".
QString supportedDesktops(const QString &lastJoin);

// What the program tells a person whose desktop it cannot reach windows on: in the log, and as
// the access texts.
QString supportedDesktopsText();
AccessTexts unsupportedDesktopTexts();

} // namespace ostrel
