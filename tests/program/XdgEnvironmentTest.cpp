/*
 * Tests settleXdgEnvironment, which takes a function giving the user database's home folder and
 * settles the process environment. It fills HOME from that folder when HOME is unset, empty or
 * relative, unsets relative single-folder XDG variables, and drops relative or empty entries from
 * the list variables. Each case sets the eight variables with apply, calls it, then compares
 * current() with the expected map. The fixture snapshots the environment when constructed and
 * restores it in TearDown, so cases never leak into one another.
 */
#include "program/XdgEnvironment.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

using namespace ostrel;

namespace {

const char *const variables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
                                 "XDG_DATA_DIRS",  "XDG_CONFIG_DIRS"};

// The variables as a case sets them (absent: unset), and as they are afterwards.
using Environment = std::map<std::string, std::optional<std::string>>;

// Unset variables become nullopt, so a variable set to the empty string stays distinct from one
// that is absent.
Environment current()
{
    Environment environment;
    for (const char *name : variables) {
        environment[name] = qEnvironmentVariableIsSet(name)
            ? std::optional<std::string>(qgetenv(name).toStdString())
            : std::nullopt;
    }
    return environment;
}

void apply(const Environment &environment)
{
    for (const char *name : variables) {
        const auto found = environment.find(name);
        // A name missing from the map, or mapped to nullopt, is unset; so apply({}) clears all
        // eight variables.
        if (found != environment.end() && found->second) {
            qputenv(name, QByteArray::fromStdString(*found->second));
        } else {
            qunsetenv(name);
        }
    }
}

// Each case changes the process's environment; the test puts it back.
struct XdgEnvironmentTest : ::testing::Test {
    void TearDown() override { apply(saved); }
    // Taken when the fixture is constructed, before the test body touches the environment.
    Environment saved = current();
};

} // namespace

// With HOME unset the store was made under /.local/share, and a relative XDG_DATA_HOME put it
// under whatever folder the program was started from.
TEST_F(XdgEnvironmentTest, HomeComesFromTheUserDatabaseAndRelativeFoldersAreIgnored)
{
    const struct {
        const char *what;
        Environment before;
        const char *passwdHome;
        Environment after;
    } cases[] = {
        {"HOME unset",
         {{"XDG_DATA_HOME", "/data"}},
         "/home/ada",
         {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}},
        {"HOME empty", {{"HOME", ""}}, "/home/ada", {{"HOME", "/home/ada"}}},
        {"HOME relative", {{"HOME", "ada"}}, "/home/ada", {{"HOME", "/home/ada"}}},
        {"HOME set", {{"HOME", "/srv/ada"}}, "/home/ada", {{"HOME", "/srv/ada"}}},
        {"relative folders",
         {{"HOME", "/home/ada"},
          {"XDG_DATA_HOME", "data"},
          {"XDG_CONFIG_HOME", "./config"},
          {"XDG_CACHE_HOME", "/cache"},
          {"XDG_STATE_HOME", "~/state"},
          {"XDG_RUNTIME_DIR", "run"}},
         "/home/ada",
         {{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "/cache"}}},
        {"relative entries of the lists",
         {{"HOME", "/home/ada"},
          {"XDG_DATA_DIRS", "share:/usr/share::/opt/share"},
          {"XDG_CONFIG_DIRS", "etc/xdg"}},
         "/home/ada",
         {{"HOME", "/home/ada"}, {"XDG_DATA_DIRS", "/usr/share:/opt/share"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        apply(c.before);
        // nullopt means no refusal, so the program may start.
        EXPECT_EQ(settleXdgEnvironment([&] { return QString::fromUtf8(c.passwdHome); }),
                  std::nullopt);
        Environment expected;
        for (const char *name : variables) {
            const auto found = c.after.find(name);
            // Expands c.after to every listed name because current() always holds all eight; e.g.
            // "relative folders" expects XDG_DATA_HOME to be nullopt.
            expected[name] = found != c.after.end() ? found->second : std::nullopt;
        }
        EXPECT_EQ(current(), expected);
    }
}

TEST_F(XdgEnvironmentTest, WithoutAnyHomeFolderTheProgramMustNotStart)
{
    // An empty and a relative database home both count as no home folder, and HOME must stay unset
    // afterwards.
    for (const char *passwdHome : {"", "relative"}) {
        apply({});
        EXPECT_EQ(settleXdgEnvironment([&] { return QString::fromUtf8(passwdHome); }),
                  QStringLiteral("Ostrel can’t start: HOME is not set to a folder, and the user "
                                 "database names no home folder for this user."));
        EXPECT_FALSE(qEnvironmentVariableIsSet("HOME"));
    }
}
