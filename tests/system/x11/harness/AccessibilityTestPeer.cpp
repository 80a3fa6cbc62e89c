// The other side of the accessibility bus for the X11 tests, as small as the program's reads
// need, in one of two roles:
//
//   --launcher --address ADDRESS [--enabled]
//       the desktop's bus launcher on the session bus (DBUS_SESSION_BUS_ADDRESS): org.a11y.Bus's
//       GetAddress and org.a11y.Status.IsEnabled. Told "enable" or "disable" on its standard
//       input, it answers "ok".
//   --browser --address ADDRESS
//       a browser on the accessibility bus at ADDRESS: an AT-SPI application whose frames, the
//       containers below them and their documents are scripted by one JSON line on its standard
//       input, {"frames": [{"extents": [x, y, w, h], "name": "...", "address": "...",
//       "key": "DocURL", "embeds": true, "embedsFrom": 1, "depth": 2, "answers": true}]},
//       answered "ok". A frame that does not answer never replies to anything asked of it or
//       below it; one that embeds from its Nth relation set names no document in the ones asked
//       before (as Chromium, which builds its web content's side of the tree only once asked).
//       The line "calls" is answered "calls N": how many calls it was asked so far.
//
// Each prints "ready" once it is on its bus, and ends when its standard input closes or its
// parent dies.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace {

// Every object this peer serves has a path under this prefix. The rest of the path, "root",
// "f<i>", "f<i>c<k>" or "d<i>", decides what is answered.
const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");

// One scripted frame. The defaults match the ones framesFrom uses when a JSON field is absent.
// relationSetsAsked counts the GetRelationSet calls made on the frame itself and is compared with
// embedsFrom.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    QString name;
    QString address;
    QString key = QStringLiteral("DocURL");
    bool embeds = true;
    int embedsFrom = 1;
    int depth = 2;
    bool answers = true;
    int relationSetsAsked = 0;
};

void say(const char *line)
{
    // The flush pushes each line out at once, because a piped stdout is otherwise held in a buffer
    // and the test, reading line by line, would wait.
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// An object as AT-SPI names one, a(so), and a relation, (ua(so)).
struct ObjectRef {
    QString bus;
    QDBusObjectPath path;
};
struct Relation {
    quint32 type = 0;
    QList<ObjectRef> targets;
};

// These marshal the (so) and (ua(so)) structures. The path goes out with D-Bus type o, and the
// list of targets as an array.
QDBusArgument &operator<<(QDBusArgument &out, const ObjectRef &object)
{
    out.beginStructure();
    out << object.bus << object.path;
    out.endStructure();
    return out;
}
const QDBusArgument &operator>>(const QDBusArgument &in, ObjectRef &object)
{
    in.beginStructure();
    in >> object.bus >> object.path;
    in.endStructure();
    return in;
}
QDBusArgument &operator<<(QDBusArgument &out, const Relation &relation)
{
    out.beginStructure();
    out << relation.type << relation.targets;
    out.endStructure();
    return out;
}
const QDBusArgument &operator>>(const QDBusArgument &in, Relation &relation)
{
    in.beginStructure();
    in >> relation.type >> relation.targets;
    in.endStructure();
    return in;
}

} // namespace

// These declarations let both structures travel inside a QVariant; main registers them with D-Bus
// before any reply is built.
Q_DECLARE_METATYPE(ObjectRef)
Q_DECLARE_METATYPE(Relation)

namespace {

// Each reference carries the given bus name, so the caller asks the same connection about the
// object it was pointed to.
QList<ObjectRef> objects(const QString &bus, const QStringList &names)
{
    QList<ObjectRef> list;
    for (const QString &name : names) {
        list.append(ObjectRef{bus, QDBusObjectPath(prefix + name)});
    }
    return list;
}

class Launcher : public QDBusVirtualObject {
public:
    QString address;
    bool enabled = false;

    QString introspect(const QString &) const override { return {}; }
    // Messages are told apart by member name alone; the interface is never checked. Returning true
    // tells Qt the message is handled, so Qt does not send a reply of its own.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        QDBusMessage reply;
        if (message.member() == QLatin1String("GetAddress")) {
            reply = message.createReply(address);
        } else if (message.member() == QLatin1String("Get")
                   && message.arguments().value(1).toString() == QLatin1String("IsEnabled")) {
            // The value is wrapped in a QDBusVariant so the reply carries the v that Get returns.
            reply = message.createReply(QVariant::fromValue(QDBusVariant(enabled)));
        } else {
            reply = message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), message.member());
        }
        connection.send(reply);
        return true;
    }
};

class Browser : public QDBusVirtualObject {
public:
    QList<Frame> frames;
    int calls = 0;

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Every message counts, including ones to unknown objects and to frames that never answer;
        // "calls" on stdin reports this total.
        ++calls;
        // The connection's unique name is used as the bus in every reference it hands out.
        const QString bus = connection.baseService();
        const QString name = message.path().mid(prefix.size());
        const QString member = message.member();
        auto send = [&](const QVariant &value) { connection.send(message.createReply(value)); };
        auto fail = [&] {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
        };
        if (name == QLatin1String("root")) {
            if (member == QLatin1String("GetChildren")) {
                QStringList names;
                // The root's children are f0 up to f(N-1), one per scripted frame, in script
                // order.
                for (qsizetype i = 0; i < frames.size(); ++i) {
                    names << QStringLiteral("f%1").arg(i);
                }
                send(QVariant::fromValue(objects(bus, names)));
            } else if (member == QLatin1String("GetRole")) {
                send(QVariant::fromValue(quint32(75)));
            } else {
                fail();
            }
            return true;
        }
        // f<i>, f<i>c<k> (the containers on the way down) or d<i> (the document).
        const bool isDocument = name.startsWith(QLatin1Char('d'));
        const qsizetype containerAt = name.indexOf(QLatin1Char('c'));
        // "f3c2" gives index 3, level 2; "f3" gives index 3, level 0; "d3" gives index 3 and is
        // the document. A part that is not a number reads as 0.
        const int index = (containerAt < 0 ? name.mid(1) : name.mid(1, containerAt - 1)).toInt();
        const int level = containerAt < 0 ? 0 : name.mid(containerAt + 1).toInt();
        if (index < 0 || index >= frames.size()) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), name));
            return true;
        }
        Frame &frame = frames[index];
        // No reply is sent, so the caller waits until its own timeout.
        if (!frame.answers) {
            return true; // asked, and never answers
        }
        const QString document = QStringLiteral("d%1").arg(index);
        // The chain runs f<i>, f<i>c1, and so on to f<i>c(depth - 1), then d<i>. With depth 2 that
        // is f0, f0c1, d0; with depth 1 the frame leads straight to d0.
        auto below = [&](int containerLevel) {
            return containerLevel + 1 < frame.depth
                ? QStringLiteral("f%1c%2").arg(index).arg(containerLevel + 1)
                : document;
        };
        if (member == QLatin1String("GetChildren")) {
            send(QVariant::fromValue(
                objects(bus, isDocument ? QStringList{} : QStringList{below(level)})));
        } else if (member == QLatin1String("GetRole")) {
            send(QVariant::fromValue(quint32(isDocument ? 95 : level == 0 ? 23 : 39)));
        } else if (member == QLatin1String("GetExtents") && !isDocument && level == 0) {
            QDBusArgument extents;
            extents.beginStructure();
            extents << frame.x << frame.y << frame.width << frame.height;
            extents.endStructure();
            send(QVariant::fromValue(extents));
        } else if (member == QLatin1String("Get") && !isDocument && level == 0
                   && message.arguments().value(1).toString() == QLatin1String("Name")) {
            send(QVariant::fromValue(QDBusVariant(frame.name)));
        } else if (member == QLatin1String("GetRelationSet")) {
            QList<Relation> relations;
            // Thanks to the short-circuit, only frame-level asks raise the count. With embedsFrom
            // 2, the first relation set is empty and the second and later ones name the document.
            // Containers and documents always get an empty set, and embeds false keeps it empty.
            const bool built =
                !isDocument && level == 0 && ++frame.relationSetsAsked >= frame.embedsFrom;
            if (built && frame.embeds) {
                relations.append(Relation{13, objects(bus, {document})});
            }
            send(QVariant::fromValue(relations));
        } else if (member == QLatin1String("GetAttributes") && isDocument) {
            // The document's attributes hold its address under the scripted key, plus a fixed
            // MimeType.
            send(QVariant::fromValue(
                QMap<QString, QString>{{frame.key, frame.address},
                                       {QStringLiteral("MimeType"), QStringLiteral("text/html")}}));
        } else {
            fail();
        }
        return true;
    }
};

QList<Frame> framesFrom(const QJsonArray &list)
{
    QList<Frame> frames;
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        Frame frame;
        // A missing field reads as 0 and a missing extents array as all zeros; a line that is not
        // a JSON object yields no frames.
        const QJsonArray extents = o.value(QStringLiteral("extents")).toArray();
        frame.x = extents.at(0).toInt();
        frame.y = extents.at(1).toInt();
        frame.width = extents.at(2).toInt();
        frame.height = extents.at(3).toInt();
        frame.name = o.value(QStringLiteral("name")).toString();
        frame.address = o.value(QStringLiteral("address")).toString();
        frame.key = o.value(QStringLiteral("key")).toString(frame.key);
        frame.embeds = o.value(QStringLiteral("embeds")).toBool(true);
        frame.embedsFrom = o.value(QStringLiteral("embedsFrom")).toInt(1);
        frame.depth = o.value(QStringLiteral("depth")).toInt(2);
        frame.answers = o.value(QStringLiteral("answers")).toBool(true);
        frames.append(frame);
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    // The kernel sends SIGTERM when the parent dies, so a test that dies does not leave this peer
    // running.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication application(argc, argv);
    // Registration must come before the first reply marshals these types.
    qDBusRegisterMetaType<ObjectRef>();
    qDBusRegisterMetaType<QList<ObjectRef>>();
    qDBusRegisterMetaType<Relation>();
    qDBusRegisterMetaType<QList<Relation>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QStringList args = application.arguments();
    const QString address = args.value(args.indexOf(QStringLiteral("--address")) + 1);
    // Both objects live on main's stack for the whole event loop; the registered objects and the
    // command lambdas refer to them.
    Launcher launcher;
    Browser browser;
    std::function<void(const QByteArray &)> command;
    if (args.contains(QStringLiteral("--launcher"))) {
        launcher.address = address;
        launcher.enabled = args.contains(QStringLiteral("--enabled"));
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), &launcher)
            || !bus.registerService(QStringLiteral("org.a11y.Bus"))) {
            say("error: not on the session bus");
            return 1;
        }
        command = [&](const QByteArray &line) {
            // Any line other than "enable" disables.
            launcher.enabled = line == "enable";
            say("ok");
        };
    } else if (args.contains(QStringLiteral("--browser"))) {
        // This is a private connection to the accessibility bus at the given address, not the
        // session bus.
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("browser"));
        // SubPath sends every path below the prefix to handleMessage, which is what lets "root",
        // "f0c1" and "d0" be answered without registering each one.
        if (!bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi/accessible"), &browser,
                                       QDBusConnection::SubPath)) {
            say("error: not on the accessibility bus");
            return 1;
        }
        command = [&](const QByteArray &line) {
            if (line == "calls") {
                std::printf("calls %d\n", browser.calls);
                std::fflush(stdout);
                return;
            }
            // A new script replaces every frame and so resets their relation-set counts; the call
            // total keeps running.
            browser.frames = framesFrom(
                QJsonDocument::fromJson(line).object().value(QStringLiteral("frames")).toArray());
            say("ok");
        };
    } else {
        say("error: --launcher or --browser");
        return 2;
    }

    // A line may arrive over several reads; the tail without a newline waits here for the rest.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        // End of input, or a read error, quits the loop.
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            // Trimming drops a trailing carriage return or spaces, so "calls\r" still matches.
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "quit") {
                QCoreApplication::quit();
                return;
            }
            command(line);
        }
    });
    // "ready" is printed only after the objects are registered, so the test can ask right away.
    say("ready");
    return application.exec();
}
