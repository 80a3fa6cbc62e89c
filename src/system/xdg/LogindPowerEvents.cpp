/*
 * Turns logind's PrepareForSleep and the screen saver's ActiveChanged into PowerEvents signals.
 * The constructor subscribes to ActiveChanged before it sends GetActive, and both the signal and
 * the reply go through setScreenSaverActive. That method emits only when the value differs from
 * the last known one, and it treats an unknown state as awake. answered_ is set when the GetActive
 * callback runs, or at once when there is no session bus.
 */
#include "system/xdg/LogindPowerEvents.h"

#include "system/xdg/DBusCalls.h"

#include <QDBusMessage>

namespace ostrel::xdg {

namespace {

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString screenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");

} // namespace

LogindPowerEvents::LogindPowerEvents(QDBusConnection systemBus, QDBusConnection sessionBus,
                                     QObject *parent)
    : PowerEvents(parent)
    , systemBus_(std::move(systemBus))
    , sessionBus_(std::move(sessionBus))
{
    // Without a system bus there is no sleep signal to follow, but the screen saver part below
    // still goes ahead.
    if (systemBus_.isConnected()) {
        systemBus_.connect(QStringLiteral("org.freedesktop.login1"),
                           QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"),
                           QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }
    // With nothing to ask, the object counts as answered at once, and answered() is never emitted.
    if (!sessionBus_.isConnected()) {
        answered_ = true;
        return;
    }
    // The subscription goes out before GetActive, so a change that happens while the call is
    // pending is not missed.
    sessionBus_.connect(screenSaverService, screenSaverPath, screenSaverInterface,
                        QStringLiteral("ActiveChanged"), this,
                        SLOT(screenSaverActiveChanged(bool)));
    const QDBusMessage message = QDBusMessage::createMethodCall(
        screenSaverService, screenSaverPath, screenSaverInterface, QStringLiteral("GetActive"));
    callAsync(sessionBus_, message, callTimeoutMs, this, [this](const QDBusMessage &reply) {
        const QVariant active = firstArgument(reply);
        // The service sent this answer after any signal that reached us before it: it is the
        // newest word.
        if (active.metaType() == QMetaType::fromType<bool>()) {
            // A first argument that is not a bool leaves the state unknown, yet answered_ is still
            // set, so callers stop waiting either way.
            setScreenSaverActive(active.toBool());
        }
        answered_ = true;
        emit answered();
    });
}

void LogindPowerEvents::prepareForSleep(bool starting)
{
    if (starting) {
        emit willSleep();
    } else {
        // PrepareForSleep(false) is sent after the machine resumes.
        emit didWake();
    }
}

void LogindPowerEvents::screenSaverActiveChanged(bool active)
{
    setScreenSaverActive(active);
}

void LogindPowerEvents::setScreenSaverActive(bool active)
{
    // Until the screen saver answers the screens count as awake, so only a change from that is
    // news.
    const bool was = screenSaverActive_.value_or(false);
    // Example: the state is unknown and GetActive answers true, so `was` is false and
    // screensDidSleep is emitted. A later ActiveChanged(true) then finds the same value and emits
    // nothing.
    screenSaverActive_ = active;
    if (active != was) {
        if (active) {
            emit screensDidSleep();
        } else {
            emit screensDidWake();
        }
    }
}

} // namespace ostrel::xdg
