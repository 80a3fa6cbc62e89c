/*
 * Finds the logind session for this process and mirrors its Active, LockedHint and State. Each
 * step runs in the callback of the previous asynchronous call: findByProcess, then
 * findDisplaySession on most errors, then follow, then readProperties, then finish. Any dead end
 * calls finish(), which emits answered() only once. After that, PropertiesChanged and Lock/Unlock
 * keep the state current through apply() and setLocked(). locked_ merges the hint with the lock
 * requests, while lockedHint_ tracks only logind's hint, so a repeated read does not override a
 * later request.
 */
#include "system/xdg/LogindSessionEvents.h"

#include "system/xdg/DBusCalls.h"

#include <QDBusArgument>
#include <QDBusObjectPath>

#include <unistd.h>

namespace ostrel::xdg {

namespace {

const QString login1Service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString userInterface = QStringLiteral("org.freedesktop.login1.User");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Returns a path only for a QDBusObjectPath value. Any other type, an empty path or "/" gives
// nothing.
std::optional<QString> objectPath(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QDBusObjectPath>()) {
        return std::nullopt;
    }
    const QString path = value.value<QDBusObjectPath>().path();
    if (path.isEmpty() || path == QStringLiteral("/")) {
        return std::nullopt; // logind's way of saying "none"
    }
    return path;
}

// The a{sv} dictionary may come either still marshalled as a QDBusArgument or already as a map.
// Both cases give a QVariantMap here.
QVariantMap propertyMap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }
    return value.toMap();
}

} // namespace

LogindSessionEvents::LogindSessionEvents(QDBusConnection systemBus, QObject *parent)
    : SessionEvents(parent)
    , bus_(std::move(systemBus))
{
    // With no bus, the object is answered at once without emitting answered().
    if (!bus_.isConnected()) {
        answered_ = true;
        return;
    }
    findByProcess();
}

std::optional<SessionState> LogindSessionEvents::sessionState() const
{
    SessionState state;
    state.screenLocked = locked_;
    state.onConsole = active_;
    // Any other State, or none read yet, leaves loginDone at SessionState's default.
    if (state_ == QStringLiteral("closing")) {
        state.loginDone = false;
    } else if (state_ == QStringLiteral("online") || state_ == QStringLiteral("active")) {
        state.loginDone = true;
    }
    return state;
}

void LogindSessionEvents::findByProcess()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        login1Service, managerPath, managerInterface, QStringLiteral("GetSessionByPID"));
    // logind looks up the session of this PID. A process outside any session gets an error reply,
    // which leads to the display-session search.
    message << static_cast<uint>(getpid());
    callAsync(bus_, message, callTimeoutMs, this, [this](const QDBusMessage &reply) {
        if (const auto path = objectPath(firstArgument(reply))) {
            follow(*path);
        } else if (reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")
                   || reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply")) {
            finish(); // no logind on this bus, or one that does not answer
        } else {
            findDisplaySession();
        }
    });
}

void LogindSessionEvents::findDisplaySession()
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        login1Service, managerPath, managerInterface, QStringLiteral("GetUser"));
    message << static_cast<uint>(getuid());
    callAsync(bus_, message, callTimeoutMs, this, [this](const QDBusMessage &reply) {
        const auto user = objectPath(firstArgument(reply));
        if (!user) {
            finish();
            return;
        }
        QDBusMessage get = QDBusMessage::createMethodCall(login1Service, *user, propertiesInterface,
                                                          QStringLiteral("Get"));
        get << userInterface << QStringLiteral("Display");
        callAsync(bus_, get, callTimeoutMs, this, [this](const QDBusMessage &reply) {
            // Display is a (session id, session path) pair.
            const QVariant value = firstArgument(reply);
            std::optional<QString> path;
            if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
                const QDBusArgument argument = value.value<QDBusArgument>();
                // Only a (so) structure is taken apart. Any other shape ends the search with no
                // session.
                if (argument.currentSignature() == QStringLiteral("(so)")) {
                    QString id;
                    QDBusObjectPath object;
                    argument.beginStructure();
                    argument >> id >> object;
                    argument.endStructure();
                    // A user without a display session reports the path "/", and objectPath turns
                    // that into nothing.
                    path = objectPath(QVariant::fromValue(object));
                }
            }
            if (path) {
                follow(*path);
            } else {
                finish();
            }
        });
    });
}

void LogindSessionEvents::follow(const QString &path)
{
    // path_ is kept because readProperties, and every later re-read it does, asks this path.
    path_ = path;
    // The subscriptions go out before the first read, so no change between the two is lost.
    bus_.connect(login1Service, path_, propertiesInterface, QStringLiteral("PropertiesChanged"),
                 this, SLOT(propertiesChanged(QDBusMessage)));
    bus_.connect(login1Service, path_, sessionInterface, QStringLiteral("Lock"), this,
                 SLOT(lockRequested()));
    bus_.connect(login1Service, path_, sessionInterface, QStringLiteral("Unlock"), this,
                 SLOT(unlockRequested()));
    readProperties();
}

void LogindSessionEvents::readProperties()
{
    QDBusMessage message = QDBusMessage::createMethodCall(login1Service, path_, propertiesInterface,
                                                          QStringLiteral("GetAll"));
    message << sessionInterface;
    callAsync(bus_, message, callTimeoutMs, this, [this](const QDBusMessage &reply) {
        // A failed or empty GetAll still finishes the search, so answered() can come with nothing
        // known.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            apply(propertyMap(reply.arguments().constFirst()));
        }
        finish();
    });
}

void LogindSessionEvents::propertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The signal carries the interface, the changed values and the invalidated names. Changes on
    // other interfaces at the same path are ignored.
    if (arguments.size() != 3 || arguments[0].toString() != sessionInterface) {
        return;
    }
    apply(propertyMap(arguments[1]));
    // A property announced only as changed, without its value, is read afresh.
    const QStringList invalidated = arguments[2].toStringList();
    for (const QString &name :
         {QStringLiteral("Active"), QStringLiteral("LockedHint"), QStringLiteral("State")}) {
        if (invalidated.contains(name)) {
            // One GetAll brings back all three properties, so a single re-read covers any number
            // of invalidated ones.
            readProperties();
            break;
        }
    }
}

void LogindSessionEvents::apply(const QVariantMap &properties)
{
    const QVariant active = unwrapVariant(properties.value(QStringLiteral("Active")));
    if (active.metaType() == QMetaType::fromType<bool>()) {
        // Until logind answers the session counts as active, so only a change from that is news.
        const bool was = active_.value_or(true);
        // Example: the first read gives Active false and `was` defaults to true, so
        // sessionDidResignActive is emitted.
        active_ = active.toBool();
        if (*active_ != was) {
            if (*active_) {
                emit sessionDidBecomeActive();
            } else {
                emit sessionDidResignActive();
            }
        }
    }
    const QVariant locked = unwrapVariant(properties.value(QStringLiteral("LockedHint")));
    // Only a change of the hint is news: a fresh read that repeats it must not undo a Lock or
    // Unlock request that came since.
    if (locked.metaType() == QMetaType::fromType<bool>() && locked.toBool() != lockedHint_) {
        // Example: the hint is false and a Lock request sets locked_ true. A re-read that still
        // says false matches lockedHint_ and leaves locked_ true. On the very first read, false
        // differs from the unknown hint and calls setLocked(false), which emits nothing.
        lockedHint_ = locked.toBool();
        setLocked(*lockedHint_);
    }
    const QVariant state = unwrapVariant(properties.value(QStringLiteral("State")));
    if (state.metaType() == QMetaType::fromType<QString>()) {
        // A State that is not a string keeps the last one.
        state_ = state.toString();
    }
}

void LogindSessionEvents::lockRequested()
{
    setLocked(true);
}

void LogindSessionEvents::unlockRequested()
{
    setLocked(false);
}

void LogindSessionEvents::setLocked(bool locked)
{
    // Lock and LockedHint usually both report one lock: it is announced once.
    const bool was = locked_.value_or(false);
    // Example: a Lock signal sets locked_ true and emits screenLocked. A LockedHint true that
    // follows finds `was` true and emits nothing.
    locked_ = locked;
    if (locked != was) {
        if (locked) {
            emit screenLocked();
        } else {
            emit screenUnlocked();
        }
    }
}

void LogindSessionEvents::finish()
{
    // finish() is reached from several dead ends and from every re-read, so this guard keeps
    // answered() to a single emission.
    if (!answered_) {
        answered_ = true;
        emit answered();
    }
}

} // namespace ostrel::xdg
