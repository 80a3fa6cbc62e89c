#pragma once

// The whole program end to end on a Wayland desktop under test (TestDesktop.h): its production
// wiring on that desktop, with the desktop's own view of the windows and a person's hands on
// them. The road every bridge keeps is one contract (AcceptanceContractTest.cpp); each desktop's
// acceptance tests instantiate it, beside what only that desktop does.

#include "ProgramRun.h"
#include "TestDesktop.h"

#include "model/Shortcut.h"
#include "program/DesktopChoice.h"
#include "program/ProgramWiring.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test {

// The global shortcut the tests set, and its keys as a person presses them.
inline const Shortcut globalShortcut{40, Shortcut::control | Shortcut::option}; // Ctrl+Alt+K
inline const std::vector<int> globalShortcutKeys{29, 56, 37}; // evdev: Ctrl, Alt, K

// A desktop to run the program on: made for each test, the desktop the wiring must choose by
// itself, and what the wiring is told of it (its displays, buses and places).
struct AcceptanceDesktop {
    TestDesktopFactory desktop;
    QString kind;
    std::function<void(TestDesktop &, ProgramWiring::Setup &)> prepare;

    friend void PrintTo(const AcceptanceDesktop &made, std::ostream *out)
    {
        *out << made.desktop.name;
    }
};

class AcceptanceTest : public testing::Test, protected ProgramRun {
protected:
    void begin(const AcceptanceDesktop &made);
    void TearDown() override;

    AppModel &startProgram();

    // The frames the desktop has, once the running program has heard of them too: the desktop
    // tells it of a move a moment after the move, and a person does not press a key in that
    // moment.
    testing::AssertionResult programSees(const std::map<std::string, RectD> &expected);

    AcceptanceDesktop kind;
    std::unique_ptr<TestDesktop> desktop;
};

// The road every bridge keeps, for the desktop the parameter names:
//     using test::AcceptanceContractTest;
//     INSTANTIATE_TEST_SUITE_P(KWin, AcceptanceContractTest, testing::Values(desktop));
class AcceptanceContractTest : public AcceptanceTest,
                               public testing::WithParamInterface<AcceptanceDesktop> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(begin(GetParam())); }
};

} // namespace ostrel::test
