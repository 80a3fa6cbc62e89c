#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace ostrel::gnome {

// The program's GNOME Shell extension on the session bus: its names and the version of its
// interface this program speaks.
namespace ShellExtension {
inline const QString service = QStringLiteral("local.ostrel.Shell");
inline const QString path = QStringLiteral("/local/ostrel/Shell");
inline const QString interface = QStringLiteral("local.ostrel.Shell");
inline const QString uuid = QStringLiteral("ostrel@local.ostrel.app");
inline constexpr quint32 interfaceVersion = 2;
inline const QString accessDenied = QStringLiteral("local.ostrel.Shell.Error.AccessDenied");
} // namespace ShellExtension

// The way into the extension for this process (see "Admission" in extension/bridge.js): its
// executable carries Ostrel's mark, which linking this file puts there, and it shows that it
// holds its bus connection itself by naming the calling thread with the word the extension gives
// that connection, for as long as the Hello that follows takes. `shell` is the connection that
// runs the extension (the Shell's unique name). Answers the Hello's reply, or the error that
// ended the way in (AccessDenied for a process the extension does not let in; UnknownMethod from
// an extension that speaks an older interface).
QDBusMessage enterExtension(const QDBusConnection &bus, const QString &shell, int timeoutMs);

} // namespace ostrel::gnome
