// The extension as a person meets it, on a headless GNOME Shell that starts without it: the
// program puts its own copy in place and turns it on for the next login, the access texts say
// what is left to do at each step (log out and in, turn it on, turn extensions on), and access
// comes by itself once the extension runs.

#include "GnomeEnvironment.h"

#include "Await.h"
#include "Printing.h"

#include "system/gnome/ExtensionSetup.h"
#include "system/gnome/GnomeBridge.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace ostrel::gnome {
namespace {

const bool options = [] {
    test::GnomeSessionOptions options;
    options.extension = test::ExtensionState::missing;
    test::setGnomeSessionOptions(options);
    return true;
}();

using State = AccessTexts::GnomeExtension;

class GnomeAccessTest : public test::GnomeTest {
protected:
    void SetUp() override
    {
        bus = QDBusConnection::connectToBus(QString::fromStdString(shell.busAddress()),
                                            QStringLiteral("gnome-access-test"));
        ASSERT_TRUE(bus.isConnected());
        places.userFolder =
            QString::fromStdString(shell.home() + "/.local/share/gnome-shell/extensions");
        places.program =
            QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string());
    }
    void TearDown() override
    {
        setup.reset();
        bridge.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome-access-test"));
        test::GnomeTest::TearDown();
    }

    // The program's pieces as its wiring makes them, with gsettings run in the session.
    void startProgram()
    {
        setup.reset();
        bridge = std::make_unique<GnomeBridge>(bus);
        setup = std::make_unique<ExtensionSetup>(
            *bridge, bus, places, [this](const QStringList &arguments) -> std::optional<QString> {
                std::vector<std::string> argv{"gsettings"};
                for (const QString &a : arguments) {
                    argv.push_back(a.toStdString());
                }
                const test::CommandResult result = shell.run(argv, {}, false);
                if (result.exitCode != 0) {
                    return std::nullopt;
                }
                return QString::fromStdString(result.output).trimmed();
            });
        setup->prepare();
        bridge->setAccessTexts([setup = setup.get()] { return setup->accessTexts(); });
        bridge->start();
    }

    QJsonObject installedMetadata()
    {
        QFile file(places.userFolder + QStringLiteral("/") + ShellExtension::uuid
                   + QStringLiteral("/metadata.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    QDBusConnection bus{QStringLiteral("none")};
    ExtensionPlaces places;
    std::unique_ptr<GnomeBridge> bridge;
    std::unique_ptr<ExtensionSetup> setup;
};

TEST_F(GnomeAccessTest, FromMissingToRunningAsAPersonGoesThroughIt)
{
    // Missing: the program puts its copy in place, answering it, and turns it on for the next
    // login; until then there is no access, and the texts say to log out and in.
    shell.removeExtension();
    shell.enableExtension(test::GnomeSession::extensionUuid(), false);
    shell.stopShell();
    shell.startShell();
    startProgram();
    EXPECT_TRUE(setup->installedCopy());
    EXPECT_EQ(installedMetadata().value(QStringLiteral("ostrel-program")).toString(),
              places.program);
    EXPECT_EQ(installedMetadata().value(QStringLiteral("ostrel-build")).toString(),
              QStringLiteral("legacy"));
    EXPECT_NE(shell.setting("org.gnome.shell", "enabled-extensions")
                  .find(test::GnomeSession::extensionUuid()),
              std::string::npos);
    EXPECT_FALSE(bridge->isAvailable());
    EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::absent);
    EXPECT_EQ(bridge->accessTexts(), AccessTexts::gnomeExtension(State::notLoaded));
    EXPECT_EQ(bridge->accessTexts().recheck,
              QStringLiteral("GNOME Shell loads the Ostrel extension at the next login. Log out "
                             "and back in, then Recheck."));
    EXPECT_EQ(bridge->accessTexts().meaning,
              QStringLiteral("Access means the Ostrel extension runs in GNOME Shell. GNOME Shell "
                             "loads the Ostrel extension at the next login. Log out and back in, "
                             "then Recheck."));

    // The next login loads it, and the program that runs on finds it by itself.
    QSignalSpy availability(bridge.get(), &wayland::CompositorBridge::availabilityChanged);
    shell.stopShell();
    shell.startShell();
    ASSERT_TRUE(test::waitUntil([&] { return availability.count() == 1; }));
    EXPECT_TRUE(bridge->isAvailable());
    startProgram();
    EXPECT_FALSE(setup->installedCopy());
    EXPECT_TRUE(bridge->isAvailable());

    // Turned off in the Extensions app: access goes, and the texts say to turn it on.
    shell.enableExtension(test::GnomeSession::extensionUuid(), false);
    ASSERT_TRUE(test::waitUntil([&] { return !bridge->isAvailable(); }));
    EXPECT_EQ(bridge->accessTexts().title, QStringLiteral("GNOME Extension Turned Off"));
    EXPECT_EQ(bridge->accessTexts().recheck,
              QStringLiteral("Turn on Ostrel in the Extensions app, then Recheck."));
    shell.enableExtension(test::GnomeSession::extensionUuid(), true);
    ASSERT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));

    // Extensions turned off altogether.
    shell.setSetting("org.gnome.shell", "disable-user-extensions", "true");
    ASSERT_TRUE(test::waitUntil([&] { return !bridge->isAvailable(); }));
    EXPECT_EQ(bridge->accessTexts().title, QStringLiteral("GNOME Extensions Turned Off"));
    EXPECT_EQ(bridge->accessTexts().recheck,
              QStringLiteral("Turn on extensions in the Extensions app, and Ostrel with them, "
                             "then Recheck."));
    shell.setSetting("org.gnome.shell", "disable-user-extensions", "false");
    ASSERT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));
}

TEST_F(GnomeAccessTest, ACopyThatAnswersAnotherProgramIsReplacedForTheNextLogin)
{
    // Running, but answering another executable (another copy of Ostrel): refused.
    shell.installExtension("/usr/bin/true");
    shell.enableExtension(test::GnomeSession::extensionUuid(), true);
    shell.stopShell();
    shell.startShell();
    bridge = std::make_unique<GnomeBridge>(bus);
    EXPECT_FALSE(bridge->start());
    EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::refused);

    // The program puts its own copy in place; the Shell runs the old one until the next login.
    startProgram();
    EXPECT_TRUE(setup->installedCopy());
    EXPECT_EQ(installedMetadata().value(QStringLiteral("ostrel-program")).toString(),
              places.program);
    EXPECT_EQ(setup->accessTexts(), AccessTexts::gnomeExtension(State::notLoaded));
    shell.stopShell();
    shell.startShell();
    ASSERT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));
    EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::answering);
}

} // namespace
} // namespace ostrel::gnome
