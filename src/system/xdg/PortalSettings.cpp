/*
 * Wraps the portal's Settings interface. read() sends one asynchronous Read per request, and
 * settingChanged() passes on each SettingChanged signal. Both emit valueChanged with group, key
 * and an unwrapped value, so a listener cannot tell an answer from a change. Without a connected
 * bus, neither path does anything.
 */
#include "system/xdg/PortalSettings.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace ostrel::xdg {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A slow or hung portal must hold nothing up.
constexpr int readTimeoutMs = 2000;

// Older portals wrap the answer of Read in a second variant.
QVariant unwrap(QVariant value)
{
    // A loop rather than a single check, so a value wrapped more than once is still unwrapped
    // fully.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

PortalSettings::PortalSettings(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , bus_(std::move(bus))
{
    if (bus_.isConnected()) {
        bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                     this, SLOT(settingChanged(QDBusMessage)));
    }
}

void PortalSettings::read(const QString &group, const QString &key)
{
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    message << group << key;
    // The watcher is a child of this object. Group and key are captured by value because the reply
    // does not repeat them.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, group, key](QDBusPendingCallWatcher *call) {
                // deleteLater because the watcher must not be deleted inside its own finished
                // signal.
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                // An error or timeout reply emits nothing, so the setting simply stays unknown to
                // listeners.
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                    emit valueChanged(group, key, unwrap(reply.arguments().constFirst()));
                }
            });
}

void PortalSettings::settingChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // SettingChanged carries group, key and value; a message of any other shape is dropped.
    if (arguments.size() == 3) {
        emit valueChanged(arguments[0].toString(), arguments[1].toString(), unwrap(arguments[2]));
    }
}

} // namespace ostrel::xdg
