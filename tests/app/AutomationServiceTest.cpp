/*
 * Tests how AutomationService turns display changes, wakes and screen wakes into one report of
 * displays that have held still, timed on a virtual clock. The fixture gives the service its
 * displays from connected_, or from readDisplays_ when a test sets it. It records each
 * onStableDisplays report and each onDeferred deferral with the virtual time since the test began.
 * accept() plays the model taking a report. The tests pin the timing: a report 2.4 s after a
 * single change, giving up 10 s into a burst, ignoring an accepted setup for 30 s after
 * lastAcceptedAt, and dropping settles while a report is still in flight. They also check
 * eligibility, cancelling, starting and teardown.
 */
#include "app/AutomationService.h"

#include "model/Topology.h"
#include "system/fake/FakeDisplayEvents.h"
#include "system/fake/FakePowerEvents.h"

#include "TestApplication.h"
#include "VirtualTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace ostrel {
namespace {

// Only the serial varies the identity, so displays with different serials count as different. Each
// is 1080 high with its top 25 left out of the visible frame.
CurrentDisplay display(quint32 serial, double x, double width, bool primary)
{
    CurrentDisplay d;
    d.identity = {0x10AC, 0xA0C1, serial, 0};
    d.name = QStringLiteral("Display %1").arg(serial);
    d.frame = {x, 0, width, 1080};
    d.visibleFrame = {x, 25, width, 1055};
    d.pixelWidth = qint64(width);
    d.pixelHeight = 1080;
    d.isPrimary = primary;
    return d;
}

// desk is a primary 1920-wide display with a 1280-wide one to its right; laptop is the first of
// those alone, so the two have different signatures.
const QList<CurrentDisplay> desk = {display(1, 0, 1920, true), display(2, 1920, 1280, false)};
const QList<CurrentDisplay> laptop = {display(1, 0, 1920, true)};

// Displays compare by what automation recognises them by.
QString setup(const QList<CurrentDisplay> &displays)
{
    // Reports are checked by signature, not field by field.
    return Topology::signature(displays);
}

struct Report {
    Clock::Duration at;
    QList<CurrentDisplay> displays;
};

struct Deferral {
    Clock::Duration at;
    AutomationDeferral deferral;
};

class AutomationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureApplication();
        start_ = clock_.now();
        // The reader is called at each look, so a test may change connected_ between looks.
        service_ = std::make_unique<AutomationService>(
            clock_, [this] { return readDisplays_ ? readDisplays_() : connected_; }, power_,
            displayEvents_);
        service_->onStableDisplays = [this](const QList<CurrentDisplay> &displays) {
            reports_.append({elapsed(), displays});
        };
        service_->onDeferred = [this](AutomationDeferral deferral) {
            deferrals_.append({elapsed(), deferral});
        };
        // Changes before start() are not followed (ChangesBeforeStartAreIgnored), so the callbacks
        // are set first and the service started last.
        service_->start();
    }

    void TearDown() override
    {
        // The service goes before the clock moves on, so its pending sleep wakes to find it gone.
        service_.reset();
        // A wait still sleeping on the clock finds the service gone and ends.
        test::advance(clock_, 1s);
    }

    Clock::Duration elapsed() { return clock_.now() - start_; }

    // Runs virtual time until `moment` after the start of the test.
    void runUntil(Clock::Duration moment) { test::advance(clock_, moment - elapsed()); }

    // What the model does when it starts an automatic restore for a reported setup.
    void accept(const QList<CurrentDisplay> &displays)
    {
        // Records the signature and the time of the call as accepted (lastAcceptedAt reads 2.4 s
        // in CancellingEndsTheWaitAndKeepsWhatTheModelWrote). Then it ends the pass at once, so
        // the next settle is not dropped as in flight.
        service_->didAcceptTrigger(Topology::signature(displays));
        service_->setInFlight(false);
    }

    FakeClock clock_;
    FakePowerEvents power_;
    FakeDisplayEvents displayEvents_;
    QList<CurrentDisplay> connected_ = desk;
    std::function<QList<CurrentDisplay>()> readDisplays_;
    std::unique_ptr<AutomationService> service_;
    Clock::TimePoint start_;
    QList<Report> reports_;
    QList<Deferral> deferrals_;
};

TEST_F(AutomationServiceTest, OneChangeIsReportedOnceAbout2point4SecondsLater)
{
    const std::pair<const char *, std::function<void()>> triggers[] = {
        {"display change", [this] { displayEvents_.changeScreenParameters(); }},
        {"wake", [this] { power_.wake(); }},
        {"screens wake", [this] { power_.wakeScreens(); }},
    };
    // Each trigger gets its own 10 s window. In-flight is cleared first, because the last report
    // left it set.
    Clock::Duration begin{0};
    for (const auto &[name, trigger] : triggers) {
        SCOPED_TRACE(name);
        reports_.clear();
        service_->setInFlight(false);
        trigger();
        EXPECT_TRUE(service_->isSettling());
        // Nothing at 2390 ms, exactly one report at 2400 ms.
        runUntil(begin + 2390ms);
        EXPECT_TRUE(reports_.isEmpty());
        runUntil(begin + 2400ms);
        ASSERT_EQ(reports_.size(), 1);
        EXPECT_EQ(reports_[0].at, begin + 2400ms);
        EXPECT_EQ(setup(reports_[0].displays), setup(desk));
        // A report leaves the service in flight until the model clears it.
        EXPECT_TRUE(service_->inFlight());
        EXPECT_FALSE(service_->isSettling());
        runUntil(begin + 10s);
        EXPECT_EQ(reports_.size(), 1);
        begin += 10s;
    }
    EXPECT_TRUE(deferrals_.isEmpty());
}

TEST_F(AutomationServiceTest, EveryChangeRestartsTheQuietTimeButNotTheBurst)
{
    // Changes every second for 15 s: given up 10 s after the first; the change at 10 s starts
    // a new burst, which settles 2 s after the last change.
    for (int second = 0; second < 15; ++second) {
        runUntil(std::chrono::seconds(second));
        displayEvents_.changeScreenParameters();
    }
    runUntil(20s);
    ASSERT_EQ(deferrals_.size(), 1);
    EXPECT_EQ(deferrals_[0].at, 10s);
    EXPECT_EQ(deferrals_[0].deferral, AutomationDeferral::displaysUnsettled);
    ASSERT_EQ(reports_.size(), 1);
    // One report for the second burst, though it held five changes, at 10 s through 14 s.
    EXPECT_EQ(reports_[0].at, 16s);
}

TEST_F(AutomationServiceTest, ASetupThatNeverHoldsStillIsGivenUpAfter10Seconds)
{
    int looks = 0;
    // Odd looks see desk and even ones laptop, so no two looks in a row ever agree.
    const std::pair<const char *, std::function<QList<CurrentDisplay>()>> setups[] = {
        {"alternating on every look", [&looks] { return ++looks % 2 ? desk : laptop; }},
        {"no display connected", [] { return QList<CurrentDisplay>(); }},
    };
    Clock::Duration begin{0};
    for (const auto &[name, setup] : setups) {
        SCOPED_TRACE(name);
        deferrals_.clear();
        readDisplays_ = setup;
        displayEvents_.changeScreenParameters();
        runUntil(begin + 9990ms);
        EXPECT_TRUE(deferrals_.isEmpty());
        // The deferral comes exactly 10 s after the change, not before.
        runUntil(begin + 10s);
        ASSERT_EQ(deferrals_.size(), 1);
        EXPECT_EQ(deferrals_[0].deferral, AutomationDeferral::displaysUnsettled);
        EXPECT_FALSE(service_->isSettling());
        // 11 s per case leaves a gap after each given-up wait.
        begin += 11s;
        runUntil(begin);
    }
    // Neither setup is ever reported.
    EXPECT_TRUE(reports_.isEmpty());
}

TEST_F(AutomationServiceTest, AnAcceptedSetupIsIgnoredFor30SecondsFromTheEndOfItsPass)
{
    displayEvents_.changeScreenParameters();
    runUntil(2400ms);
    ASSERT_EQ(reports_.size(), 1);
    accept(reports_[0].displays);

    // Settles again 7.4 s after the accept: silently ignored.
    runUntil(5s);
    displayEvents_.changeScreenParameters();
    runUntil(10s);
    EXPECT_EQ(reports_.size(), 1);
    EXPECT_FALSE(service_->isSettling());

    // The pass ended at 20 s: suppression counts from there, so a settle at 49.9 s is ignored.
    runUntil(20s);
    // Ending the pass at 20 s: a change at 47.5 s settles at 49.9 s, only 29.9 s later.
    service_->setLastAcceptedAt(clock_.now());
    runUntil(47500ms);
    displayEvents_.changeScreenParameters();
    runUntil(49900ms);
    EXPECT_EQ(reports_.size(), 1);
    EXPECT_FALSE(service_->isSettling());

    // A settle exactly 30 s after the end of a pass is reported.
    runUntil(50s);
    service_->setLastAcceptedAt(clock_.now());
    // A change at 77.6 s settles at 80 s, 30 s after the pass ended at 50 s: the bound is
    // inclusive.
    runUntil(77600ms);
    displayEvents_.changeScreenParameters();
    runUntil(80s);
    ASSERT_EQ(reports_.size(), 2);
    EXPECT_EQ(reports_[1].at, 80s);

    // Another setup is never suppressed by the accepted one.
    service_->setInFlight(false);
    // desk is accepted at 80 s; laptop then settles at 82.4 s and is reported, because its
    // signature differs.
    accept(desk);
    connected_ = laptop;
    displayEvents_.changeScreenParameters();
    runUntil(83s);
    ASSERT_EQ(reports_.size(), 3);
    EXPECT_EQ(setup(reports_[2].displays), setup(laptop));
    EXPECT_TRUE(deferrals_.isEmpty());
}

TEST_F(AutomationServiceTest, ASetupTheModelRefusedIsReportedAgain)
{
    displayEvents_.changeScreenParameters();
    runUntil(2400ms);
    // With no didAcceptTrigger nothing counts as accepted, so the same desk is reported again at
    // 4.8 s.
    service_->setInFlight(false); // refused: no trigger accepted
    displayEvents_.changeScreenParameters();
    runUntil(4800ms);
    EXPECT_EQ(reports_.size(), 2);
}

TEST_F(AutomationServiceTest, ASettleWhileTheModelStillHandlesThePreviousOneIsDropped)
{
    displayEvents_.changeScreenParameters();
    runUntil(2400ms);
    ASSERT_EQ(reports_.size(), 1);
    // The laptop settle while the first report is in flight is dropped with no deferral and no
    // waiting.
    connected_ = laptop;
    displayEvents_.changeScreenParameters();
    runUntil(10s);
    EXPECT_EQ(reports_.size(), 1);
    EXPECT_TRUE(deferrals_.isEmpty());
    EXPECT_FALSE(service_->isSettling());

    // Once the model lets go, a new change at 10 s is reported at 12.4 s.
    service_->setInFlight(false);
    displayEvents_.changeScreenParameters();
    runUntil(12400ms);
    ASSERT_EQ(reports_.size(), 2);
    EXPECT_EQ(setup(reports_[1].displays), setup(laptop));
}

TEST_F(AutomationServiceTest, NothingIsFollowedWhileTheSessionIsNotEligible)
{
    // While ineligible a change starts no wait at all.
    service_->setEligible(false);
    displayEvents_.changeScreenParameters();
    EXPECT_FALSE(service_->isSettling());
    runUntil(5s);

    // Going ineligible during a wait ends it at the next look at the latest, silently.
    AutomationService other(
        clock_, [] { return desk; }, power_, displayEvents_);
    QList<Clock::Duration> otherReports;
    other.onStableDisplays = [&](const QList<CurrentDisplay> &) { otherReports.append(elapsed()); };
    other.start();
    displayEvents_.changeScreenParameters();
    runUntil(6s);
    other.setEligible(false);
    // The wait on the change at 5 s has ended by 6.4 s, before the report it would have made at
    // 7.4 s.
    runUntil(6400ms);
    EXPECT_FALSE(other.isSettling());
    runUntil(20s);
    EXPECT_TRUE(otherReports.isEmpty());
    EXPECT_TRUE(reports_.isEmpty());
    EXPECT_TRUE(deferrals_.isEmpty());
}

TEST_F(AutomationServiceTest, AChangeDuringSleepSettlesOnceTheSessionIsBack)
{
    // The session goes away, the displays change during sleep, the wake arrives before the
    // session counts as back: the setup is waited for from the moment eligibility returns.
    service_->setEligible(false);
    runUntil(1s);
    connected_ = laptop;
    displayEvents_.changeScreenParameters();
    runUntil(60s);
    // Neither the change during sleep nor the wake starts anything while the service is
    // ineligible.
    power_.wake();
    runUntil(61s);
    EXPECT_TRUE(reports_.isEmpty());
    // Eligibility returning after a missed change starts a wait at once; the report comes at 63.4
    // s, 61 s plus 2.4 s.
    service_->setEligible(true);
    EXPECT_TRUE(service_->isSettling());
    runUntil(63400ms);
    ASSERT_EQ(reports_.size(), 1);
    EXPECT_EQ(reports_[0].at, 63400ms);
    EXPECT_EQ(setup(reports_[0].displays), setup(laptop));

    // Eligibility coming back with nothing missed starts no wait.
    service_->setInFlight(false);
    // No change since the last report, so toggling eligibility starts nothing.
    service_->setEligible(false);
    service_->setEligible(true);
    EXPECT_FALSE(service_->isSettling());
}

TEST_F(AutomationServiceTest, AWaitCutShortByTheSessionGoingAwayResumesWhenItReturns)
{
    displayEvents_.changeScreenParameters();
    runUntil(1s);
    // The model's session update: ineligible, then the settling is cancelled.
    service_->setEligible(false);
    service_->cancelSettling();
    runUntil(30s);
    EXPECT_TRUE(reports_.isEmpty());
    // The cut-short wait starts again when eligibility returns at 30 s and reports at 32.4 s.
    service_->setEligible(true);
    runUntil(32400ms);
    EXPECT_EQ(reports_.size(), 1);
}

TEST_F(AutomationServiceTest, CancellingEndsTheWaitAndKeepsWhatTheModelWrote)
{
    displayEvents_.changeScreenParameters();
    runUntil(2400ms);
    accept(desk);
    // In flight again, as while an automatic restore runs.
    service_->setInFlight(true);
    connected_ = laptop;
    displayEvents_.changeScreenParameters();
    runUntil(3s);
    service_->cancelSettling();
    EXPECT_FALSE(service_->isSettling());
    runUntil(15s);
    EXPECT_EQ(reports_.size(), 1);
    EXPECT_TRUE(deferrals_.isEmpty());
    // Cancelling leaves in-flight, the accepted signature and the accepted time as the model set
    // them.
    EXPECT_TRUE(service_->inFlight());
    EXPECT_EQ(service_->lastAcceptedSignature(), Topology::signature(desk));
    EXPECT_EQ(service_->lastAcceptedAt(), start_ + 2400ms);
}

TEST(AutomationServiceStart, ChangesBeforeStartAreIgnored)
{
    test::ensureApplication();
    FakeClock clock;
    FakePowerEvents power;
    FakeDisplayEvents displays;
    int reports = 0;
    {
        AutomationService service(
            clock, [] { return desk; }, power, displays);
        service.onStableDisplays = [&](const QList<CurrentDisplay> &) { ++reports; };
        displays.changeScreenParameters();
        power.wake();
        EXPECT_FALSE(service.isSettling());
        // Without start() the service hears nothing, even after 5 s.
        test::advance(clock, 5s);
    }
    EXPECT_EQ(reports, 0);
}

TEST(AutomationServiceStart, AServiceThatGoesAwayMidWaitLeavesNothingSleeping)
{
    // At the program's end no timer fires again: a wait still sleeping then would never end.
    test::ensureApplication();
    FakeClock clock;
    FakePowerEvents power;
    FakeDisplayEvents displays;
    int reports = 0;
    {
        AutomationService service(
            clock, [] { return desk; }, power, displays);
        service.onStableDisplays = [&](const QList<CurrentDisplay> &) { ++reports; };
        service.start();
        displays.changeScreenParameters();
        test::advance(clock, 1s);
        ASSERT_TRUE(service.isSettling());
        // Mid-wait the service has exactly one sleep on the clock; destroying it leaves none.
        EXPECT_EQ(clock.pendingSleeps(), 1);
    }
    EXPECT_EQ(clock.pendingSleeps(), 0);
    test::advance(clock, 5s);
    EXPECT_EQ(reports, 0);
}

// Tells how many connections a signal has, which a second start must not add to.
class ListenedDisplayEvents : public FakeDisplayEvents {
public:
    // receivers() is a protected QObject member, hence these subclasses that expose the connection
    // counts.
    int listeners() const { return receivers(SIGNAL(screenParametersChanged())); }
};

class ListenedPowerEvents : public FakePowerEvents {
public:
    int wakeListeners() const { return receivers(SIGNAL(didWake())); }
    int screensWakeListeners() const { return receivers(SIGNAL(screensDidWake())); }
};

TEST(AutomationServiceStart, StartingTwiceListensOnce)
{
    test::ensureApplication();
    FakeClock clock;
    ListenedPowerEvents power;
    ListenedDisplayEvents displays;
    int reports = 0;
    AutomationService service(
        clock, [] { return desk; }, power, displays);
    service.onStableDisplays = [&](const QList<CurrentDisplay> &) { ++reports; };
    service.start();
    service.start();
    EXPECT_EQ(displays.listeners(), 1);
    EXPECT_EQ(power.wakeListeners(), 1);
    EXPECT_EQ(power.screensWakeListeners(), 1);
    displays.changeScreenParameters();
    test::advance(clock, 5s);
    // One connection per signal, so one change gives one report, not two.
    EXPECT_EQ(reports, 1);
}

} // namespace
} // namespace ostrel
