// Calls the program's GNOME Shell extension as a copy of Ostrel does (it carries Ostrel's mark
// and lets itself in first), for checks that run without the program: one method, with its
// arguments written TYPE:VALUE (u:7, s:text, as:first,second), on the session bus.
//   ostrel_gnome_call METHOD [ARGUMENT...]
// Prints the answer's arguments as one line of JSON (an array), or "error NAME MESSAGE" and
// exits 1.

#include "system/gnome/ExtensionAdmission.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    using namespace ostrel::gnome;
    if (argc < 2) {
        std::fprintf(stderr, "usage: ostrel_gnome_call METHOD [TYPE:VALUE...]\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString shell = bus.interface()->serviceOwner(ShellExtension::service).value();
    QDBusMessage reply = enterExtension(bus, shell, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage && qstrcmp(argv[1], "Hello") != 0) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            shell, ShellExtension::path, ShellExtension::interface, QString::fromUtf8(argv[1]));
        QList<QVariant> arguments;
        for (int i = 2; i < argc; ++i) {
            const QString argument = QString::fromUtf8(argv[i]);
            const QString type = argument.section(QLatin1Char(':'), 0, 0);
            const QString value = argument.section(QLatin1Char(':'), 1);
            if (type == QLatin1String("u")) {
                arguments.append(value.toUInt());
            } else if (type == QLatin1String("as")) {
                arguments.append(value.split(QLatin1Char(','), Qt::SkipEmptyParts));
            } else {
                arguments.append(value);
            }
        }
        call.setArguments(arguments);
        reply = bus.call(call, QDBus::Block, 10000);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        std::printf("error %s %s\n", qPrintable(reply.errorName()),
                    qPrintable(reply.errorMessage()));
        return 1;
    }
    QJsonArray answer;
    for (const QVariant &value : reply.arguments()) {
        answer.append(QJsonValue::fromVariant(value));
    }
    std::printf("%s\n", QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
    return 0;
}
