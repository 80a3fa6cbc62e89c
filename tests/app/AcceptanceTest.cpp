#include "AcceptanceTest.h"

namespace ostrel::test {

void AcceptanceTest::begin(const AcceptanceDesktop &made)
{
    ASSERT_NO_FATAL_FAILURE(prepareProgram());
    kind = made;
    desktop = made.desktop.make();
}

void AcceptanceTest::TearDown()
{
    program.reset();
    desktop.reset();
}

AppModel &AcceptanceTest::startProgram()
{
    ProgramWiring::Setup setup;
    setup.sessionBus = desktop->bus();
    kind.prepare(*desktop, setup);
    AppModel &model = ProgramRun::startProgram(setup);
    // A person saves once the windows are on the screen; the program hears of them a moment
    // after it starts.
    EXPECT_TRUE(programSees(desktop->frames()));
    return model;
}

testing::AssertionResult AcceptanceTest::programSees(const std::map<std::string, RectD> &expected)
{
    std::vector<RectD> bounds;
    for (const auto &[title, frame] : expected) {
        bounds.push_back(frame);
    }
    if (ProgramRun::programSees(bounds)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
        << "the program does not see the windows at" << describe(expected);
}

} // namespace ostrel::test
