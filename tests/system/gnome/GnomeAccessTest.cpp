// The extension as a person meets it, on a headless GNOME Shell that starts without it: the
// program puts its own copy in place (or finds a package's) and turns it on unless the person
// turned it off, the access texts say
// what is left to do at each step (log out and in, turn it on, turn extensions on, get an
// extension for this Shell), and access comes by itself once the extension runs. Copies of
// Ostrel at different places (a package's, a build tree) are each let in, one after another,
// and rewrite nothing.

#include "GnomeEnvironment.h"

#include "Await.h"
#include "Printing.h"

#include "system/gnome/ExtensionSetup.h"
#include "system/gnome/ExtensionTexts.h"
#include "system/gnome/GnomeBridge.h"

#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace ostrel::gnome {
namespace {

const bool options = [] {
    test::GnomeSessionOptions options;
    options.extension = test::ExtensionState::missing;
    test::setGnomeSessionOptions(options);
    return true;
}();

using State = ExtensionProblem;

class GnomeAccessTest : public test::GnomeTest {
protected:
    void SetUp() override
    {
        bus = QDBusConnection::connectToBus(QString::fromStdString(shell.busAddress()),
                                            QStringLiteral("gnome-access-test"));
        ASSERT_TRUE(bus.isConnected());
        places.userFolder =
            QString::fromStdString(shell.home() + "/.local/share/gnome-shell/extensions");
        places.systemFolders = {
            QString::fromStdString(shell.systemDataFolder() + "/gnome-shell/extensions")};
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
        bridge = std::make_unique<GnomeBridge>(bus, QString::fromStdString(shell.waylandSocket()));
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

    // A copy of Ostrel (ostrel_gnome_copy) started from `path`, in the session: what it said.
    QJsonObject startCopy(const std::string &path)
    {
        const test::CommandResult run = shell.run({path}, {}, false);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        // Its one line of JSON, among whatever else it wrote to its standard error.
        const size_t at = run.output.find("{\"");
        const size_t end = run.output.find('\n', at);
        return at == std::string::npos
            ? QJsonObject()
            : QJsonDocument::fromJson(QByteArray::fromStdString(run.output.substr(at, end - at)))
                  .object();
    }

    static std::string expectedBuild()
    {
        return test::GnomeSession::shellMajorVersion() >= 45 ? "modules" : "legacy";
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
    shell.forgetExtension(test::GnomeSession::extensionUuid());
    shell.stopShell();
    shell.startShell();
    startProgram();
    EXPECT_TRUE(setup->installedCopy());
    EXPECT_EQ(installedMetadata().value(QStringLiteral("ostrel-build")).toString().toStdString(),
              expectedBuild());
    EXPECT_NE(shell.setting("org.gnome.shell", "enabled-extensions")
                  .find(test::GnomeSession::extensionUuid()),
              std::string::npos);
    EXPECT_FALSE(bridge->isAvailable());
    EXPECT_EQ(bridge->reach(), GnomeBridge::Reach::absent);
    EXPECT_EQ(bridge->accessTexts(), extensionAccessTexts(State::notLoaded));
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

// A package, or `cmake --install` into a prefix the Shell looks in (~/.local among them), puts
// the extension in place and turns nothing on: the program does, unless the person turned it off.
TEST_F(GnomeAccessTest, AnInstalledExtensionNobodyTurnedOnIsTurnedOnByTheProgram)
{
    const std::string uuid = test::GnomeSession::extensionUuid();
    const auto listed = [&](const char *key) {
        return shell.setting("org.gnome.shell", key).find(uuid) != std::string::npos;
    };
    shell.removeExtension();
    shell.forgetExtension(uuid);
    shell.stopShell();
    shell.startShell();

    // Installed while the person is logged in: turned on, and the next login runs it.
    shell.installExtension(test::ExtensionPlace::system);
    startProgram();
    EXPECT_FALSE(setup->installedCopy());
    EXPECT_TRUE(listed("enabled-extensions"));
    EXPECT_EQ(bridge->accessTexts(), extensionAccessTexts(State::notLoaded));
    QSignalSpy availability(bridge.get(), &wayland::CompositorBridge::availabilityChanged);
    shell.stopShell();
    shell.startShell();
    ASSERT_TRUE(test::waitUntil([&] { return availability.count() == 1; }));
    EXPECT_TRUE(bridge->isAvailable());

    // Installed before the login, so the Shell found it but runs it only once it is turned on:
    // the program turns it on, and the Shell runs it at once.
    shell.forgetExtension(uuid);
    shell.stopShell();
    shell.startShell();
    startProgram();
    EXPECT_TRUE(listed("enabled-extensions"));
    ASSERT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));

    // Turned off in the Extensions app: it stays off, and the texts say where to turn it on.
    shell.enableExtension(uuid, false);
    shell.stopShell();
    shell.startShell();
    startProgram();
    EXPECT_FALSE(listed("enabled-extensions"));
    EXPECT_TRUE(listed("disabled-extensions"));
    EXPECT_FALSE(bridge->isAvailable());
    EXPECT_EQ(bridge->accessTexts(), extensionAccessTexts(State::turnedOff));

    // Turned off, and put in place again where the Shell did not look at the login: the next
    // login finds it, turned off.
    shell.removeExtension(test::ExtensionPlace::system);
    shell.stopShell();
    shell.startShell();
    shell.installExtension(test::ExtensionPlace::system);
    startProgram();
    EXPECT_TRUE(listed("disabled-extensions"));
    EXPECT_EQ(bridge->accessTexts().recheck,
              QStringLiteral("GNOME Shell finds the Ostrel extension at the next login. Log out "
                             "and back in, and turn on Ostrel in the Extensions app, then "
                             "Recheck."));
    shell.removeExtension(test::ExtensionPlace::system);
}

TEST_F(GnomeAccessTest, CopiesOfOstrelAtDifferentPlacesEachWorkWithoutALogin)
{
    namespace fs = std::filesystem;
    // One copy where a package puts it, one in a build tree.
    const std::string installed = shell.folder() + "/usr/bin/ostrel";
    const std::string built = shell.folder() + "/checkout/build/src/program/ostrel";
    for (const std::string &copy : {installed, built}) {
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy_file(OSTREL_GNOME_COPY, copy, fs::copy_options::overwrite_existing);
    }
    // Logged in without the extension.
    shell.removeExtension();
    shell.enableExtension(test::GnomeSession::extensionUuid(), true);
    shell.stopShell();
    shell.startShell();

    // The package's extension arrives while the person is logged in: the Shell loads it at the
    // next login, and each copy says so, and writes nothing of its own.
    shell.installExtension(test::ExtensionPlace::system);
    const QJsonObject notLoaded{
        {"available", false},
        {"reach", "absent"},
        {"installedCopy", false},
        {"title", "GNOME Extension Not Loaded"},
        {"recheck",
         "GNOME Shell loads the Ostrel extension at the next login. Log out and back in, then "
         "Recheck."}};
    EXPECT_EQ(startCopy(installed), notLoaded);
    EXPECT_EQ(startCopy(built), notLoaded);
    EXPECT_FALSE(fs::exists(shell.extensionFolder(test::ExtensionPlace::user)));

    // After the login, each copy is let in, one after the other.
    shell.stopShell();
    shell.startShell();
    const QJsonObject answering{{"available", true},
                                {"reach", "answering"},
                                {"installedCopy", false},
                                {"title", ""},
                                {"recheck", ""}};
    for (const std::string &copy : {installed, built, installed, built}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(startCopy(copy), answering);
    }
    EXPECT_FALSE(fs::exists(shell.extensionFolder(test::ExtensionPlace::user)));

    // A copy in the user's folder (put there by one copy of Ostrel) serves the others as it is.
    shell.removeExtension(test::ExtensionPlace::system);
    shell.installExtension(test::ExtensionPlace::user);
    shell.stopShell();
    shell.startShell();
    const std::string metadata = shell.extensionFolder() + "/metadata.json";
    struct stat before = {};
    ASSERT_EQ(stat(metadata.c_str(), &before), 0);
    for (const std::string &copy : {built, installed}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(startCopy(copy), answering);
    }
    struct stat after = {};
    ASSERT_EQ(stat(metadata.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(GnomeAccessTest, AnExtensionMadeForOlderShellsIsSaidSoAndReplaced)
{
    // The copy in the user's folder was made before this Shell: the Shell turns it down.
    shell.installExtension(test::ExtensionPlace::user, true);
    shell.enableExtension(test::GnomeSession::extensionUuid(), true);
    shell.stopShell();
    shell.startShell();
    startProgram();
    EXPECT_FALSE(bridge->isAvailable());
    // This Ostrel's own copy names this Shell: it goes in place for the next login.
    EXPECT_TRUE(setup->installedCopy());
    const QString version = QString::number(test::GnomeSession::shellMajorVersion());
    EXPECT_EQ(bridge->accessTexts(), extensionAccessTexts(State::outOfDateReplaced, version));
    EXPECT_EQ(bridge->accessTexts().title, QStringLiteral("GNOME Extension Out of Date"));
    EXPECT_EQ(bridge->accessTexts().recheck,
              QStringLiteral("GNOME Shell %1 turned down an Ostrel extension made for older "
                             "versions; the one for GNOME Shell %1 loads at the next login. Log "
                             "out and back in, then Recheck.")
                  .arg(version));
    shell.stopShell();
    shell.startShell();
    ASSERT_TRUE(test::waitUntil([&] { return bridge->isAvailable(); }));
}

// Which copy the program puts in the user's folder in place of the one the Shell would load.
TEST(GnomeExtensionCopies, OnlyACopyThatCannotServeThisShellIsReplaced)
{
    const InstalledExtension own{.folder = {},
                                 .build = "modules",
                                 .version = 2,
                                 .shellVersions = {"45", "46", "47", "48", "49", "50"},
                                 .inUserFolder = false};
    const auto copy = [](QString build, int version, QStringList shells) {
        return std::optional(InstalledExtension{.folder = {},
                                                .build = std::move(build),
                                                .version = version,
                                                .shellVersions = std::move(shells),
                                                .inUserFolder = false});
    };
    struct Case {
        const char *what;
        std::optional<InstalledExtension> found;
        int shell;
        bool replaced;
    };
    const Case cases[] = {
        {"none installed", std::nullopt, 48, true},
        {"the same, installed by another copy of Ostrel", own, 48, false},
        {"the build for GNOME 43 and 44", copy("legacy", 2, {"43", "44"}), 48, true},
        {"an older interface", copy("modules", 1, {"45", "46", "47", "48", "49"}), 48, true},
        {"a newer interface, of a newer Ostrel", copy("modules", 3, {"45", "46", "47", "48"}), 48,
         false},
        {"made for older Shells, this one's own names 50", copy("modules", 2, {"45", "46"}), 50,
         true},
        {"made for older Shells, as this one's own", copy("modules", 2, {"45", "46"}), 51, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(needsOwnCopy(c.found, own, c.shell), c.replaced) << c.what;
    }
}

// GNOME Shell's lists of extensions as gsettings prints them: one the program cannot read whole
// is not read, so that turning Ostrel on never drops another extension.
TEST(GnomeExtensionLists, AreReadOnlyWhole)
{
    struct Case {
        const char *printed;
        std::optional<QStringList> uuids;
    };
    const Case cases[] = {
        {"@as []", QStringList()},
        {"[]", QStringList()},
        {"['a@b.org']", QStringList{"a@b.org"}},
        {"['a@b.org', 'ostrel@local.ostrel.app']",
         QStringList{"a@b.org", "ostrel@local.ostrel.app"}},
        {"['a@b.org', \"it's@b.org\"]", std::nullopt},
        {"['a@b.org', '']", std::nullopt},
        {"['a@b.org',]", std::nullopt},
        {"@as ['a']", std::nullopt},
        {"nothing", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(extensionUuids(QString::fromUtf8(c.printed)), c.uuids) << c.printed;
    }
}

} // namespace
} // namespace ostrel::gnome
