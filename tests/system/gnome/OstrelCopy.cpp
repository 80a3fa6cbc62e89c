// A copy of Ostrel as far as GNOME is concerned, for the access tests to copy to the places a
// person has Ostrel (a package's folder, a build tree) and start there: it makes the program's
// GNOME pieces as the program's wiring does (the extension put in place where needed, the
// bridge greeting it), in the session its environment names, and prints one line of JSON:
//   {"available": bool, "reach": "answering|absent|refused|outdated|squatted",
//    "installedCopy": bool, "title": the access texts' title, "recheck": their Recheck line}

#include "system/gnome/ExtensionSetup.h"
#include "system/gnome/GnomeBridge.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    using namespace ostrel::gnome;
    QDBusConnection bus = QDBusConnection::sessionBus();
    GnomeBridge bridge(bus);
    ExtensionSetup setup(bridge, bus, ExtensionPlaces::ofThisSession());
    setup.prepare();
    bridge.setAccessTexts([&setup] { return setup.accessTexts(); });
    bridge.start(std::chrono::seconds(10));
    const char *reaches[] = {"answering", "absent", "refused", "outdated", "squatted"};
    const ostrel::AccessTexts texts = bridge.accessTexts();
    const QJsonObject said{
        {QStringLiteral("available"), bridge.isAvailable()},
        {QStringLiteral("reach"), QLatin1String(reaches[int(bridge.reach())])},
        {QStringLiteral("installedCopy"), setup.installedCopy()},
        {QStringLiteral("title"), bridge.isAvailable() ? QString() : texts.title},
        {QStringLiteral("recheck"), bridge.isAvailable() ? QString() : texts.recheck},
    };
    std::printf("%s\n", QJsonDocument(said).toJson(QJsonDocument::Compact).constData());
    return 0;
}
