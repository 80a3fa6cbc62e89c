#pragma once

// What the tests of the Wayland backend on every compositor (KWin, GNOME Shell) read alike: a
// window as the bridge reports it, its element and frame as the backend gives them, and the
// window list.

#include "Await.h"

#include "system/AXAttribute.h"
#include "system/AXValue.h"
#include "system/AccessibilityElements.h"
#include "system/WindowServerList.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WaylandBackend.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace ostrel::test {

// The window titled so, once the bridge reports it (and, where `framed`, once it has its first
// frame); nothing when it never does.
inline std::optional<wayland::BridgeWindow> awaitBridgeWindow(wayland::CompositorBridge &bridge,
                                                              const QString &title, bool framed)
{
    std::optional<wayland::BridgeWindow> found;
    const bool shown = bool(waitUntil([&] {
        const auto snapshot =
            bridge.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        for (const wayland::BridgeWindow &w :
             snapshot ? snapshot->windows : QList<wayland::BridgeWindow>()) {
            if (w.title == title && (!framed || w.frame.width > 0)) {
                found = w;
                return true;
            }
        }
        return false;
    }));
    return shown ? found : std::nullopt;
}

// Waits until the bridge reports the window maximized.
inline testing::AssertionResult awaitMaximized(wayland::CompositorBridge &bridge,
                                               const QString &windowId)
{
    return waitUntil([&] {
        const auto s = bridge.snapshot(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        const wayland::BridgeWindow *w = s ? s->find(windowId) : nullptr;
        return w && w->maximized;
    });
}

inline AXElement elementOf(wayland::WaylandBackend &backend, const wayland::BridgeWindow &window)
{
    return AXElement{backend.handles().windowNumber(window.id)};
}

// The element's frame as the program reads it (position and size); empty where either read
// fails.
inline RectD frameOf(wayland::WaylandBackend &backend, AXElement e)
{
    AccessibilityElements &elements = *backend.backend().elements;
    const auto position = elements.copyAttributeValue(e, AXAttribute::position);
    const auto size = elements.copyAttributeValue(e, AXAttribute::size);
    if (position.error != AXError::success || size.error != AXError::success) {
        return {};
    }
    const AXPoint p = std::get<AXPoint>(position.value);
    const AXSize s = std::get<AXSize>(size.value);
    return RectD{p.x, p.y, s.width, s.height};
}

// Whether the window list shows each of `windows` once, with its frame in `frames`.
inline testing::AssertionResult listedAt(wayland::WaylandBackend &backend,
                                         const QList<AXElement> &windows,
                                         const std::vector<RectD> &frames)
{
    const auto rows = backend.backend().windowServer->windowList();
    if (!rows) {
        return testing::AssertionFailure() << "no window list";
    }
    testing::AssertionResult result = testing::AssertionSuccess();
    int listed = 0;
    for (const WindowServerRow &row : *rows) {
        for (qsizetype i = 0; i < windows.size(); ++i) {
            if (row.windowNumber != quint32(windows[i].handle)) {
                continue;
            }
            ++listed;
            const RectD &f = frames[size_t(i)];
            if (row.bounds != f) {
                const RectD b = row.bounds.value_or(RectD{});
                result = testing::AssertionFailure()
                    << "window " << windows[i].handle << " is listed at " << b.x << "," << b.y
                    << " " << b.width << "x" << b.height << ", not at " << f.x << "," << f.y << " "
                    << f.width << "x" << f.height;
            }
        }
    }
    if (result && listed != windows.size()) {
        return testing::AssertionFailure()
            << listed << " of the " << windows.size() << " windows are listed";
    }
    return result;
}

// Whether every read of the element answers that it is gone, once the window closed.
inline testing::AssertionResult awaitGone(AccessibilityElements &elements, AXElement e)
{
    return waitUntil([&] {
        return elements.copyAttributeValue(e, AXAttribute::role).error == AXError::invalidUIElement;
    });
}

} // namespace ostrel::test
