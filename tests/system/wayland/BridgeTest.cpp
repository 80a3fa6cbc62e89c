/*
 * Carries out the shared fixture of the bridge tests and the desktop's default checks. `start`
 * wires a desktop, the bridge it starts and a `WaylandBackend` on that bridge. `TearDown` releases
 * them in the reverse order. The helpers between read the same window three ways: `reported`,
 * `awaitMaximized` and `awaitBridgeWindow` poll the bridge's snapshots through `waitUntil`;
 * `element`, `frameOf` and `awaitGone` go through the backend's accessibility elements; `listedAt`
 * goes through its window server list.
 */
#include "BridgeTest.h"

#include "Await.h"

#include "system/AXAttribute.h"
#include "system/AXValue.h"
#include "system/WindowServerList.h"

#include <chrono>
#include <sstream>
#include <variant>

namespace ostrel::test {

using namespace std::chrono_literals;

std::string describe(const std::map<std::string, RectD> &frames)
{
    // Each frame goes on a line of its own, in the map's order of titles, so a failure prints one
    // window per line.
    std::ostringstream text;
    for (const auto &[title, f] : frames) {
        text << "\n  " << title << ": " << f.x << "," << f.y << " " << f.width << "×" << f.height;
    }
    return text.str();
}

const char *nameOf(RawReport report)
{
    switch (report) {
    case RawReport::tooManyWindows:
        return "too many windows";
    case RawReport::tooManyOutputs:
        return "too many outputs";
    case RawReport::tooLong:
        return "too long";
    case RawReport::wrongShape:
        return "of another shape";
    }
    // Reached only for a value outside the four named ones.
    return "?";
}

testing::AssertionResult TestDesktop::standAt(const std::map<std::string, RectD> &expected)
{
    // Reads the desktop once with no retry; a desktop whose view lags a move overrides this.
    std::map<std::string, RectD> shown = frames();
    // Windows the test does not name are dropped, so extra windows never fail the check, while a
    // named window that is missing still makes the maps differ.
    std::erase_if(shown, [&](const auto &frame) { return !expected.contains(frame.first); });
    if (shown == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
        << "the windows stand at" << describe(shown) << "\nnot at" << describe(expected);
}

testing::AssertionResult TestDesktop::awaitHeld(quint32, quint32)
{
    // The default desktop holds a hot key as soon as it is registered, so there is nothing to wait
    // for.
    return testing::AssertionSuccess();
}

void BridgeTest::start(std::unique_ptr<TestDesktop> made)
{
    desktop = std::move(made);
    bridge = desktop->startBridge();
    // A fatal assertion in a void function only returns from it, so `backend` stays null; SetUp
    // wraps the call in ASSERT_NO_FATAL_FAILURE to stop the test there.
    ASSERT_TRUE(bridge) << "the bridge did not answer";
    backend = std::make_unique<wayland::WaylandBackend>(
        *bridge,
        wayland::WaylandBackend::Options{{desktop->dataFolder()},
                                         QStringLiteral("/sys/class/drm")});
}

void BridgeTest::TearDown()
{
    // The backend was made on `*bridge` and the bridge on the desktop, so they are released in
    // that order, newest first.
    backend.reset();
    bridge.reset();
    desktop.reset();
}

std::optional<wayland::BridgeWindow> awaitBridgeWindow(wayland::CompositorBridge &bridge,
                                                       const QString &title, bool framed)
{
    std::optional<wayland::BridgeWindow> found;
    const bool shown = bool(waitUntil([&] {
        // Each poll takes a fresh snapshot with a one-second deadline; a null snapshot counts as
        // no windows, and the poll tries again.
        const auto snapshot = bridge.snapshot(std::chrono::steady_clock::now() + 1s);
        for (const wayland::BridgeWindow &w :
             snapshot ? snapshot->windows : QList<wayland::BridgeWindow>()) {
            // Where `framed`, a window reported before its first frame (width 0) is passed over
            // until it has one.
            if (w.title == title && (!framed || w.frame.width > 0)) {
                found = w;
                return true;
            }
        }
        return false;
    }));
    // `found` may hold a window from a poll even when the wait failed, so it is returned only when
    // `waitUntil` succeeded.
    return shown ? found : std::nullopt;
}

std::optional<wayland::BridgeWindow> BridgeTest::reported(const std::string &title)
{
    return awaitBridgeWindow(*bridge, QString::fromStdString(title), true);
}

testing::AssertionResult BridgeTest::awaitMaximized(const QString &windowId)
{
    return waitUntil([&] {
        const auto s = bridge->snapshot(std::chrono::steady_clock::now() + 1s);
        const wayland::BridgeWindow *w = s ? s->find(windowId) : nullptr;
        return w && w->maximized;
    });
}

AXElement BridgeTest::element(const wayland::BridgeWindow &window)
{
    // An element's handle is the window number the backend's handles give the bridge's id.
    return AXElement{backend->handles().windowNumber(window.id)};
}

RectD BridgeTest::frameOf(AXElement e)
{
    const auto position = elements().copyAttributeValue(e, AXAttribute::position);
    const auto size = elements().copyAttributeValue(e, AXAttribute::size);
    // A read that fails yields a zero rect rather than a partial frame.
    if (position.error != AXError::success || size.error != AXError::success) {
        return {};
    }
    const AXPoint p = std::get<AXPoint>(position.value);
    const AXSize s = std::get<AXSize>(size.value);
    return RectD{p.x, p.y, s.width, s.height};
}

testing::AssertionResult BridgeTest::listedAt(const QList<AXElement> &windows,
                                              const std::vector<RectD> &frames)
{
    const auto rows = backend->backend().windowServer->windowList();
    if (!rows) {
        return testing::AssertionFailure() << "no window list";
    }
    testing::AssertionResult result = testing::AssertionSuccess();
    int listed = 0;
    for (const WindowServerRow &row : *rows) {
        for (qsizetype i = 0; i < windows.size(); ++i) {
            // The window list's numbers and the elements' handles come from the same handles, so
            // they match for the same window.
            if (row.windowNumber != quint32(windows[i].handle)) {
                continue;
            }
            ++listed;
            const RectD &f = frames[size_t(i)];
            // `bounds` is optional; a row without bounds never equals a frame and is reported as
            // 0,0 0x0. Where several rows differ, the message names the last one.
            if (row.bounds != f) {
                const RectD b = row.bounds.value_or(RectD{});
                result = testing::AssertionFailure()
                    << "window " << windows[i].handle << " is listed at " << b.x << "," << b.y
                    << " " << b.width << "x" << b.height << ", not at " << f.x << "," << f.y << " "
                    << f.width << "x" << f.height;
            }
        }
    }
    // A window matched by two rows counts twice, so `listed` catches duplicates as well as missing
    // windows; `frames` must hold an entry for each window, by the same index.
    if (result && listed != windows.size()) {
        return testing::AssertionFailure()
            << listed << " of the " << windows.size() << " windows are listed";
    }
    return result;
}

testing::AssertionResult BridgeTest::awaitGone(AXElement e)
{
    return waitUntil([&] {
        // The role is read because every window has one; only `invalidUIElement` ends the wait, so
        // a lost bridge (`apiDisabled`) keeps it waiting.
        return elements().copyAttributeValue(e, AXAttribute::role).error
            == AXError::invalidUIElement;
    });
}

} // namespace ostrel::test
