/*
 * Finds and connects to the accessibility bus, and maps its unique names to process ids. connect
 * reads the launcher's enabled switch on the session bus at most once per switchLifetime. It asks
 * for the bus address when needed and opens a private named connection that later calls reuse.
 * applicationNames lists the bus's unique names, asks for the process of each unknown one in one
 * parallel batch, and caches the pairs; forget drops one name. One mutex guards the switch,
 * address, connection and cache. Results carry a status that tells an answer from a timeout.
 */
#include "system/x11/AccessibilityBus.h"

#include "system/xdg/DBusCalls.h"
#include "system/x11/X11Log.h"

#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusPendingReply>

#include <algorithm>
#include <cmath>

namespace ostrel::x11 {

namespace {

const QString launcherService = QStringLiteral("org.a11y.Bus");
const QString launcherPath = QStringLiteral("/org/a11y/bus");
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

// Milliseconds left until the deadline, at least one while any is left; none once it passed.
std::optional<int> millisecondsLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration<double, std::milli>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        return std::nullopt;
    }
    // Capped at 60000 ms however far off the deadline is. 2.4 ms left asks for 3.
    return int(std::min(std::ceil(left.count()), 60000.0));
}

QDBusMessage tooLate(const QDBusMessage &message)
{
    // A call never sent gets a Timeout error reply, which timedOut recognises like a real one.
    return message.createErrorReply(QDBusError::Timeout, QStringLiteral("deadline passed"));
}

// Asks the session bus without starting anything there: a desktop whose bus launcher is not
// running has no accessibility bus, and the program is not the one to start it.
QDBusMessage launcherCall(const QString &interface, const QString &method)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(launcherService, launcherPath, interface, method);
    message.setAutoStartService(false);
    return message;
}

} // namespace

AccessibilityBus::AccessibilityBus(QDBusConnection sessionBus)
    : sessionBus_(std::move(sessionBus))
{
}

AccessibilityBus::~AccessibilityBus()
{
    // A name exists only for a connection that was opened, and disconnecting by it closes that
    // private connection.
    if (!connectionName_.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName_);
    }
}

QDBusMessage AccessibilityBus::call(const QDBusConnection &bus, const QDBusMessage &message,
                                    Deadline deadline)
{
    const std::optional<int> left = millisecondsLeft(deadline);
    if (!left) {
        return tooLate(message);
    }
    // Blocks for at most the time left.
    return bus.call(message, QDBus::Block, *left);
}

QList<QDBusMessage> AccessibilityBus::callAll(const QDBusConnection &bus,
                                              const QList<QDBusMessage> &messages,
                                              Deadline deadline)
{
    // One slot per message, empty where the deadline had passed before sending.
    QList<std::optional<QDBusPendingCall>> pending;
    pending.reserve(messages.size());
    for (const QDBusMessage &message : messages) {
        const std::optional<int> left = millisecondsLeft(deadline);
        // Every call is sent before any is waited on, so they run side by side. Each call's
        // timeout is the time left when it was sent.
        pending.append(left ? std::optional(bus.asyncCall(message, *left)) : std::nullopt);
    }
    QList<QDBusMessage> replies;
    replies.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (!pending[i]) {
            replies.append(tooLate(messages[i]));
            continue;
        }
        // Replies are collected in message order, so reply i answers message i.
        pending[i]->waitForFinished();
        replies.append(pending[i]->reply());
    }
    return replies;
}

bool AccessibilityBus::timedOut(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return false;
    }
    const QDBusError::ErrorType type = QDBusError(reply).type();
    // Only these three error types count as timeouts; any other error is a plain failure.
    return type == QDBusError::Timeout || type == QDBusError::NoReply
        || type == QDBusError::TimedOut;
}

std::optional<bool> AccessibilityBus::readSwitch(Deadline deadline)
{
    QDBusMessage message =
        launcherCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QVariant value = xdg::firstArgument(call(sessionBus_, message, deadline));
    // An error reply or a value that is not a bool gives nothing.
    if (value.metaType() != QMetaType::fromType<bool>()) {
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QString> AccessibilityBus::readAddress(Deadline deadline)
{
    const QVariant value = xdg::firstArgument(
        call(sessionBus_, launcherCall(launcherService, QStringLiteral("GetAddress")), deadline));
    // A non-string or empty address counts as none.
    if (value.metaType() != QMetaType::fromType<QString>() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

AccessibilityBus::Connection AccessibilityBus::connect(Deadline deadline)
{
    // The lock is held across the blocking calls below, so concurrent callers wait for one look at
    // the bus.
    std::lock_guard lock(mutex_);
    if (!sessionBus_.isConnected()) {
        return {};
    }
    const auto now = std::chrono::steady_clock::now();
    // enabled_ is absent before the first read and is read again once it is switchLifetime old.
    if (!enabled_ || now - enabledReadAt_ >= switchLifetime) {
        // A launcher that does not answer counts as off until the next look, so that it costs
        // one wait a second at most, not one a window.
        enabled_ = readSwitch(deadline).value_or(false);
        // Stamped even when the read failed, so a silent launcher is not asked again until the
        // lifetime passes.
        enabledReadAt_ = now;
        if (*enabled_ && !address_.isEmpty()) {
            // The launcher may have started a new bus since (the desktop's session restarted
            // its accessibility support): ask where it is, as cheap as the switch itself.
            if (const std::optional<QString> address = readAddress(deadline)) {
                // An unanswered address query keeps the current connection. A different address
                // clears it, forcing the reconnect below.
                if (*address != address_) {
                    address_.clear();
                }
            }
        }
    }
    if (!*enabled_) {
        return {};
    }
    // Reconnects when there is no address or the named connection has dropped.
    if (address_.isEmpty() || !QDBusConnection(connectionName_).isConnected()) {
        if (!connectionName_.isEmpty()) {
            QDBusConnection::disconnectFromBus(connectionName_);
            connectionName_.clear();
        }
        // Cached names belong to the old bus, so they go with it.
        processOfName_.clear();
        const std::optional<QString> address = readAddress(deadline);
        if (!address) {
            address_.clear();
            // Any failure to get the address, not only a timeout, is reported as timedOut with an
            // empty connection.
            return Connection{Status::timedOut, QDBusConnection(QString())};
        }
        address_ = *address;
        // A counter gives each new connection a name this object has not used before, e.g.
        // ostrel-accessibility-1, then -2.
        connectionName_ =
            QStringLiteral("ostrel-accessibility-%1").arg(QString::number(++connections_));
        const QDBusConnection bus = QDBusConnection::connectToBus(address_, connectionName_);
        if (!bus.isConnected()) {
            qCDebug(x11Log) << "the accessibility bus did not accept a connection:"
                            << bus.lastError().message();
            address_.clear();
            // address_ is cleared so the next call reads the address again.
            return {};
        }
    }
    return Connection{Status::answered, QDBusConnection(connectionName_)};
}

AccessibilityBus::Names AccessibilityBus::applicationNames(const Connection &connection, qint32 pid,
                                                           Deadline deadline)
{
    // Collects every cached name of the process, sorted so that repeated calls give the same
    // order.
    auto namesOf = [this, pid] {
        QList<QString> names;
        for (auto it = processOfName_.constBegin(); it != processOfName_.constEnd(); ++it) {
            if (it.value() == pid) {
                names.append(it.key());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    std::lock_guard lock(mutex_);
    // A process with any cached name is answered from the cache without asking the bus.
    if (QList<QString> known = namesOf(); !known.isEmpty()) {
        return Names{Status::answered, known};
    }
    const QDBusMessage listed = call(connection.bus,
                                     QDBusMessage::createMethodCall(busService, busPath, busService,
                                                                    QStringLiteral("ListNames")),
                                     deadline);
    // A failed listing is timedOut if it timed out, otherwise off.
    if (listed.type() != QDBusMessage::ReplyMessage) {
        return Names{timedOut(listed) ? Status::timedOut : Status::off, {}};
    }
    const QStringList present = xdg::firstArgument(listed).toStringList();
    const QString own = connection.bus.baseService();
    QHash<QString, qint32> kept;
    QList<QDBusMessage> questions;
    QList<QString> asked;
    for (const QString &name : present) {
        // Only unique names (starting with ':') are asked, and this program's own connection is
        // skipped.
        if (!name.startsWith(QLatin1Char(':')) || name == own) {
            continue;
        }
        // Names already known keep their process without being asked again.
        if (const auto found = processOfName_.constFind(name); found != processOfName_.constEnd()) {
            kept.insert(name, found.value());
            continue;
        }
        QDBusMessage question = QDBusMessage::createMethodCall(
            busService, busPath, busService, QStringLiteral("GetConnectionUnixProcessID"));
        question << name;
        questions.append(question);
        asked.append(name);
    }
    const QList<QDBusMessage> answers = callAll(connection.bus, questions, deadline);
    bool late = false;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (answers[i].type() == QDBusMessage::ReplyMessage) {
            // asked and questions were filled together, and callAll keeps order, so answer i
            // belongs to asked[i].
            kept.insert(asked[i], qint32(xdg::firstArgument(answers[i]).toUInt()));
        } else {
            // A name whose answer failed is not kept, so it is asked again on the next listing.
            late = late || timedOut(answers[i]);
        }
    }
    // The cache now holds only names present in this listing, so names that left the bus drop out.
    processOfName_ = kept;
    const QList<QString> names = namesOf();
    // Timed out only when nothing was found and some answer timed out. Two names for a process,
    // one answered and one late, still give answered with one name.
    if (names.isEmpty() && late) {
        return Names{Status::timedOut, {}};
    }
    return Names{Status::answered, names};
}

void AccessibilityBus::forget(const QString &name)
{
    std::lock_guard lock(mutex_);
    // A removed name that is still on the bus is asked again on the next uncached lookup.
    processOfName_.remove(name);
}

} // namespace ostrel::x11
