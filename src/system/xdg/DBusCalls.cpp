/*
 * Small helpers that send D-Bus calls asynchronously and read the values out of their replies.
 */
#include "system/xdg/DBusCalls.h"

#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace ostrel::xdg {

void callAsync(QDBusConnection &bus, const QDBusMessage &message, int timeoutMs, QObject *context,
               std::function<void(const QDBusMessage &)> then)
{
    // The watcher is a child of the context, so it is deleted with it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [then = std::move(then)](QDBusPendingCallWatcher *finished) {
                         // deleteLater, because the watcher is still emitting the signal being
                         // handled.
                         finished->deleteLater();
                         then(finished->reply());
                     });
}

QVariant unwrapVariant(QVariant value)
{
    // Each pass takes off one wrapper; a variant in a variant takes two passes.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

QVariant firstArgument(const QDBusMessage &reply)
{
    // Error replies and replies without arguments give an invalid QVariant.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return unwrapVariant(reply.arguments().constFirst());
}

} // namespace ostrel::xdg
