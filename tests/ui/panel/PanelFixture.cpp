/*
 * PanelTest sets up two fake applications, one window each, that the panel's captures can see.
 * openPanel starts the model, waiting for its store or not, then builds PanelActions and a
 * PanelView on it, so openPanel must run before showPanel or any other use of panel. showPanel
 * shows the view off screen at its size hint. holdNext blocks the first desktop call of a given
 * kind until the test releases it.
 */
#include "PanelFixture.h"

#include "Await.h"

namespace ostrel::test {

void PanelTest::SetUp()
{
    UiTest::SetUp();
    editor = addApplication("com.example.editor", "Editor", {{100, 100, 600, 400}});
    mail = addApplication("com.example.mail", "Mail", {{700, 200, 500, 500}});
}

void PanelTest::TearDown()
{
    // The panel goes first, since it was built on *actions, and both go before the model they use.
    panel.reset();
    actions.reset();
    UiTest::TearDown();
}

PanelView &PanelTest::openPanel(bool waitForStore)
{
    if (waitForStore) {
        start();
    } else {
        startWithoutWaiting();
    }
    // Built after the model has started, from the same model and presenter the fixture owns.
    actions = std::make_unique<PanelActions>(*model, *presenter);
    panel = std::make_unique<PanelView>(viewEnvironment(), *actions);
    return *panel;
}

void PanelTest::refresh()
{
    settle();
}

void PanelTest::showPanel()
{
    panel->setAttribute(Qt::WA_DontShowOnScreen);
    panel->show();
    refresh();
    // The size hint is read after a first show and settle, so it reflects the laid-out contents; a
    // second settle applies the resize.
    panel->resize(panel->sizeHint());
    refresh();
}

Layout PanelTest::saveLayout(const QString &name)
{
    return saveCurrentWindows(name);
}

PanelTest::Held PanelTest::holdNext(FakeCall::Kind kind)
{
    auto gate = std::make_shared<QSemaphore>(0);
    auto held = std::make_shared<std::atomic<bool>>(false);
    // Only the first call of kind blocks. The hook is cleared before the gate opens, so later
    // calls of that kind run freely.
    desktop.setHook([gate, held, kind](const FakeCall &call) {
        if (call.kind == kind && !held->exchange(true)) {
            gate->acquire();
        }
    });
    // The first function waits until the call is blocked; the second clears the hook and releases
    // it.
    return {[held] { ASSERT_TRUE(waitUntil([&] { return bool(*held); })); },
            [this, gate] {
                desktop.setHook({});
                gate->release();
            }};
}

} // namespace ostrel::test
