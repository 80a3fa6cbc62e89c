#pragma once

// A Wayland desktop under test, as the contract suites of every compositor bridge ask for it
// (`BridgeContractTest.cpp` here, the acceptance road in tests/app): its session and the
// program's way into it. A new bridge's tests implement this once and instantiate the suites
// with it; what only that desktop does stays in its own tests beside them.

#include "TestWindows.h"

#include "model/RectD.h"
#include "system/HotKeyRegistry.h"
#include "system/wayland/CompositorBridge.h"

#include <QDBusConnection>
#include <QString>

#include <gtest/gtest.h>

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel::test {

// A monitor as the backend lists it when the session starts: its connector, its frame in the
// program's global space, its frame less panels and its width in pixels.
struct ExpectedScreen {
    QString name;
    RectD frame;
    RectD visibleFrame;
    qint64 pixelWidth = 0;
};

// A report the compositor's side never writes: past one of `ReportBounds` (a window more, an
// output more, a byte more than a report may hold), or of another shape than it writes.
enum class RawReport { tooManyWindows, tooManyOutputs, tooLong, wrongShape };

const char *nameOf(RawReport report);

inline void PrintTo(RawReport report, std::ostream *out)
{
    *out << nameOf(report);
}

// Made for one test: what it opens goes with it, and the monitors are put back as the session
// started.
class TestDesktop {
public:
    virtual ~TestDesktop() = default;

    // The session: the test's own connection to its bus, and the XDG data folder whose
    // `applications` folder holds the desktop entries of installed applications.
    virtual QDBusConnection bus() = 0;
    virtual QString dataFolder() = 0;

    // The program's way in, on the test's connection: the bridge (as the program loads it,
    // started; nothing when it did not answer) and the hot keys beside that bridge.
    virtual std::unique_ptr<wayland::CompositorBridge> startBridge() = 0;
    virtual std::unique_ptr<HotKeyRegistry> hotKeys(wayland::CompositorBridge &bridge) = 0;

    // A program of the session that is not the compositor, on a connection of its own, says to
    // the program's bridge (`startBridge`'s) what the compositor's side says: the window gone or
    // elsewhere, the outputs gone, a move answered, a key pressed, with the current generation
    // where it can learn it. Returns once all of it has reached the program's connection.
    virtual void sendAsStranger(wayland::CompositorBridge &bridge, const QString &windowId) = 0;
    // Takes the compositor's side of the program's bridge away as another program or a person
    // can (the script unloaded from KWin, the extension turned off), and lets it come back: the
    // bridge loads it again when asked, or the desktop turns it on again.
    virtual void takeCompositorSideAway() = 0;
    virtual void bringCompositorSideBack() = 0;
    // The compositor's side itself, on the connection the bridge believes and naming the current
    // generation, sends the program's bridge (`startBridge`'s) a report of this kind where it
    // reports windows or outputs. Returns once it is on its way; the bridge takes it on a thread
    // of its own.
    virtual void sendRawReport(wayland::CompositorBridge &bridge, RawReport report) = 0;
    // The category the bridge logs under ("ostrel.kwin").
    virtual const char *bridgeLog() const = 0;

    // As a person does it. A window opened is shown by the desktop when this returns; its
    // process is answered.
    virtual pid_t open(const WindowPlan &plan) = 0;
    virtual void close(const std::string &title) = 0;
    // Global space, as the program's.
    virtual void moveByHand(const std::string &title, const RectD &frame) = 0;
    virtual void connectSecondMonitor(bool connected) = 0;
    virtual void pressKeys(const std::vector<int> &evdevCodes) = 0;

    // What the desktop itself shows, read apart from the program's bridge: the frames of the
    // windows this test opened, by title, in global space.
    virtual std::map<std::string, RectD> frames() = 0;
    // Whether the desktop shows the windows titled so at these frames (or comes to, where its
    // own view is told of a move a moment after the move).
    virtual testing::AssertionResult standAt(const std::map<std::string, RectD> &expected);
    // Waits until the desktop holds a hot key the program registered (a virtual key code and
    // Carbon modifiers), where it takes it up a moment after the registration answered.
    virtual testing::AssertionResult awaitHeld(quint32 keyCode, quint32 modifiers);
    // Whether the combination is free again for anyone to take.
    virtual bool isFree(quint32 keyCode, quint32 modifiers) = 0;

    // Facts of this desktop: its monitors at the start, and whether a window taken out of its
    // maximized state may move once more after the move was answered (the test client gives its
    // frame extents again then, which KWin applies on its own).
    virtual std::vector<ExpectedScreen> firstScreens() = 0;
    virtual bool movesAgainAfterUnmaximizing() const { return false; }
    // Whether a monitor turned off and on again keeps its display number (Mutter 48 and 50 give
    // a virtual monitor turned on again another connector).
    virtual bool keepsDisplayNumbers() const { return true; }
};

// Makes the desktop for one test; named in the failures of a suite it parameterises.
struct TestDesktopFactory {
    std::string name;
    std::function<std::unique_ptr<TestDesktop>()> make;

    friend void PrintTo(const TestDesktopFactory &factory, std::ostream *out)
    {
        *out << factory.name;
    }
};

// Frames in failures as a person reads them.
std::string describe(const std::map<std::string, RectD> &frames);

} // namespace ostrel::test
