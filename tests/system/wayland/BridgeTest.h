#pragma once

// The fixture of the tests of a compositor bridge on its desktop (the contract every bridge
// keeps, in BridgeContractTest.cpp, and what one desktop alone does): the desktop, the bridge
// the program would start on it and the backend on that bridge, with what those tests read
// alike: a window as the bridge reports it, its element and frame as the backend gives them,
// and the window list.

#include "TestDesktop.h"

#include "system/AccessibilityElements.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/WaylandBackend.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

// The window titled so, once the bridge reports it (and, where `framed`, once it has its first
// frame); nothing when it never does.
std::optional<wayland::BridgeWindow> awaitBridgeWindow(wayland::CompositorBridge &bridge,
                                                       const QString &title, bool framed);

class BridgeTest : public testing::Test {
protected:
    // Starts the desktop's bridge and the backend on it; from SetUp.
    void start(std::unique_ptr<TestDesktop> made);
    void TearDown() override;

    // The window titled so, once the bridge reports it with its first frame; nothing when it
    // never does.
    std::optional<wayland::BridgeWindow> reported(const std::string &title);
    // Waits until the bridge reports the window maximized.
    testing::AssertionResult awaitMaximized(const QString &windowId);
    AXElement element(const wayland::BridgeWindow &window);
    // The element's frame as the program reads it (position and size); empty where either read
    // fails.
    RectD frameOf(AXElement e);
    // Whether the window list shows each of `windows` once, with its frame in `frames`.
    testing::AssertionResult listedAt(const QList<AXElement> &windows,
                                      const std::vector<RectD> &frames);
    // Whether every read of the element answers that it is gone, once the window closed.
    testing::AssertionResult awaitGone(AXElement e);

    AccessibilityElements &elements() { return *backend->backend().elements; }

    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<wayland::CompositorBridge> bridge;
    std::unique_ptr<wayland::WaylandBackend> backend;
};

// What one desktop alone does, on a `Desktop` made afresh for each test.
template <class Desktop>
class BridgeTestOn : public BridgeTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(std::make_unique<Desktop>())); }

    // The desktop, as its own kind.
    Desktop &own() { return static_cast<Desktop &>(*desktop); }
};

// The contract every bridge keeps (BridgeContractTest.cpp), for the desktop the parameter makes.
// A bridge's tests instantiate it once:
//     using test::BridgeContractTest;
//     INSTANTIATE_TEST_SUITE_P(KWin, BridgeContractTest,
//                              testing::Values(factoryOf<KWinTestDesktop>("KWin")));
class BridgeContractTest : public BridgeTest,
                           public testing::WithParamInterface<TestDesktopFactory> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(GetParam().make())); }
};

// The factory of a `Desktop` named so in the contract suite's names.
template <class Desktop>
TestDesktopFactory factoryOf(std::string name)
{
    return {std::move(name), [] { return std::make_unique<Desktop>(); }};
}

} // namespace ostrel::test
