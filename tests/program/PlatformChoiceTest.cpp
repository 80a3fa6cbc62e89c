// The window system the program's windows are shown on, as the environment leaves it to Qt.

#include "program/PlatformChoice.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace ostrel {
namespace {

// Sets the variables a case names and puts back what the process had, whatever the case did.
class Environment {
public:
    Environment()
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (qEnvironmentVariableIsSet(names[i])) {
                saved[i] = qgetenv(names[i]);
            }
            qunsetenv(names[i]);
        }
    }
    ~Environment()
    {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (saved[i]) {
                qputenv(names[i], *saved[i]);
            } else {
                qunsetenv(names[i]);
            }
        }
    }
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;

    static constexpr std::array<const char *, 5> names = {
        "QT_QPA_PLATFORM", "QT_XCB_NO_XI2", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};

private:
    std::array<std::optional<QByteArray>, names.size()> saved;
};

TEST(PlatformChoiceTest, QtsXcbPluginLeavesXInputAloneOnlyUnderXwayland)
{
    struct Case {
        const char *platform;
        const char *waylandDisplay;
        const char *sessionType;
        const char *noXi2Before; // nullptr: unset
        const char *noXi2After;  // nullptr: still unset
    };
    const Case cases[] = {
        // Qt 6.11's plugin dies on Xwayland from its XInput 2 device handling.
        {"xcb", "wayland-0", nullptr, nullptr, "1"},
        {"xcb", nullptr, "wayland", nullptr, "1"},
        // A user's own word on it stands, even an empty one.
        {"xcb", "wayland-0", nullptr, "0", "0"},
        {"xcb", "wayland-0", nullptr, "", ""},
        // A real X server keeps smooth scrolling and touch.
        {"xcb", nullptr, "x11", nullptr, nullptr},
        {"xcb", nullptr, nullptr, nullptr, nullptr},
        // Not on xcb at all.
        {"wayland", "wayland-0", nullptr, nullptr, nullptr},
        {"offscreen", "wayland-0", nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const Environment environment;
        qputenv("QT_QPA_PLATFORM", c.platform);
        if (c.waylandDisplay != nullptr) {
            qputenv("WAYLAND_DISPLAY", c.waylandDisplay);
        }
        if (c.sessionType != nullptr) {
            qputenv("XDG_SESSION_TYPE", c.sessionType);
        }
        if (c.noXi2Before != nullptr) {
            qputenv("QT_XCB_NO_XI2", c.noXi2Before);
        }
        const QByteArray label = QByteArray(c.platform) + " " + (c.waylandDisplay ? "socket " : "")
            + (c.sessionType ? c.sessionType : "-") + " "
            + (c.noXi2Before ? c.noXi2Before : "unset");

        EXPECT_TRUE(choosePlatform()) << label.constData();
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray(c.platform)) << label.constData();
        if (c.noXi2After == nullptr) {
            EXPECT_FALSE(qEnvironmentVariableIsSet("QT_XCB_NO_XI2")) << label.constData();
        } else {
            EXPECT_TRUE(qEnvironmentVariableIsSet("QT_XCB_NO_XI2")) << label.constData();
            EXPECT_EQ(qgetenv("QT_XCB_NO_XI2"), QByteArray(c.noXi2After)) << label.constData();
        }
    }
}

} // namespace
} // namespace ostrel
