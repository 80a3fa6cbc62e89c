/*
 * Tests writing a window's frame through WindowService::setFrame and the batched moveEach against
 * the fake desktop. A write checks that the window still qualifies, sends size then position, and
 * reads the result back. It repeats once when the window landed more than 4 points off or met a
 * transient failure. The tests check the writes the fake records, the FrameApplyResult fields and
 * its message. Trust loss, a WriteGate asked before each write, and a CancellationFlag are each
 * triggered at every step, using atWrite to act during the n-th write and ScriptedGate to script
 * the gate. described() flattens a result so a batched and a lone write can be compared.
 */
#include "DesktopFixture.h"

#include "Await.h"
#include "DeferredWrites.h"
#include "TestApplication.h"

#include "system/AXAttribute.h"

using namespace ostrel;

namespace {

// Start and goal differ in all four values, so a size or position write that did not land shows in
// the readback.
constexpr RectD initial{100, 100, 400, 300};
constexpr RectD target{200, 150, 500, 350};

// A gate that gives the listed answers in turn (true once they run out) and counts the asks.
struct ScriptedGate {
    // Consumed from the front, one per ask; once the list is empty, every ask answers true.
    QList<bool> answers;
    int asked = 0;
    // Called after `asked` is incremented, so it sees the 1-based number of the current ask.
    std::function<void()> whileAsked;
};

// Takes the shared pointer by value, so the coroutine holds the gate alive for as long as it runs.
QCoro::Task<bool> answer(std::shared_ptr<ScriptedGate> gate)
{
    ++gate->asked;
    if (gate->whileAsked) {
        gate->whileAsked();
    }
    co_return gate->answers.isEmpty() ? true : gate->answers.takeFirst();
}

WriteGate gateOf(const std::shared_ptr<ScriptedGate> &gate)
{
    // Each call of the returned gate starts a new task on the same ScriptedGate. Its count and
    // script are therefore shared across every ask the service makes, and the test reads them
    // afterwards.
    return [gate] { return answer(gate); };
}

// What a write reported, for comparing two ways of making it.
QString described(const FrameApplyResult &r)
{
    // Formats as "x,y wxh", or "none" when no frame was read.
    const auto rect = [](const std::optional<RectD> &f) {
        return f ? QStringLiteral("%1,%2 %3x%4").arg(f->x).arg(f->y).arg(f->width).arg(f->height)
                 : QStringLiteral("none");
    };
    QStringList failures;
    // Only failure codes enter the text, so two failures with the same code but different messages
    // compare equal.
    for (const AXWriteFailure &f : r.allFailures()) {
        failures.append(QString::number(f.code));
    }
    // Covers before, after, the failure codes and four flags. Fields such as `target`,
    // `readbackFailure` and `takenBack` do not take part in the comparison.
    return QStringLiteral("before %1 after %2 failures [%3] flags %4%5%6%7")
        .arg(rect(r.before), rect(r.after), failures.join(','))
        .arg(int(r.attemptedWrite))
        .arg(int(r.cancelled))
        .arg(int(r.permissionDenied))
        .arg(int(r.gestureBlocked));
}

} // namespace

class MoveEach : public test::DesktopFixture {
protected:
    void SetUp() override { test::ensureApplication(); }
};

// Several windows moved in one pass: every window's write goes out before any answer is
// awaited, the repeats go out together in turn, and each window ends as its own write alone
// ends it.
TEST_F(MoveEach, WritesGoOutTogetherAndEachWindowEndsAsItWouldAlone)
{
    // Size and position go out as one request per window, so the deferred writes below record a
    // single send per window.
    desktop.setWritesFramesInOneRequest(true);
    const qint32 pid = desktop.addApplication("com.example.editor", "Editor");
    const AXElement lands = desktop.addWindow(pid, initial);
    const AXElement offBy5 = desktop.addWindow(pid, initial);
    const AXElement clamped = desktop.addWindow(pid, initial);
    const AXElement refuses = desktop.addWindow(pid, initial);
    const QList<AXElement> windows{lands, offBy5, clamped, refuses};
    // Four outcomes. `lands` reaches the target. `offBy5` lands 5 points off and `clamped` is held
    // to 450 wide, so both repeat. `refuses` has its position rejected, which is never repeated.
    FakeWindowBehaviour five;
    five.positionOffset = AXPoint{5, 0};
    desktop.setBehaviour(offBy5, five);
    FakeWindowBehaviour small;
    small.maximumSize = AXSize{450, 300};
    desktop.setBehaviour(clamped, small);
    desktop.failWrites(refuses, AXAttribute::position, {AXError::notEnoughPrecision});
    // Wraps the fake's element layer so each send and await is recorded by window name. Only the
    // `noted` service is built on it, so writes through `service` and `direct` go unrecorded.
    test::DeferredWrites noting(*desktop.backend().elements);
    noting.names = {{lands.handle, "lands"},
                    {offBy5.handle, "offBy5"},
                    {clamped.handle, "clamped"},
                    {refuses.handle, "refuses"}};
    SystemBackend backend = desktop.backend();
    backend.elements = &noting;
    WindowService noted(backend);
    QList<WindowReference> references;
    for (const AXElement w : windows) {
        references.append(
            reference(w, pid, "com.example.editor", "Editor", initial, desktop.windowNumber(w)));
    }
    auto flag = std::make_shared<CancellationFlag>();
    QHash<qsizetype, FrameApplyResult> together;
    QList<qsizetype> answerOrder;
    WindowService::MoveSteps steps;
    // Every window gets the same target and its own reference.
    steps.prepare = [&](WindowService::Job &, qsizetype i) {
        return MoveDecision::writing(target, references[i], std::nullopt);
    };
    steps.answered = [&](qsizetype i, const FrameApplyResult &applied) {
        together.insert(i, applied);
        answerOrder.append(i);
    };

    test::await(noted.moveEach(windows.size(), flag, steps));
    // The first round sends all four and awaits once. Only offBy5 and clamped fell short, so the
    // second round resends just those two and awaits once more.
    EXPECT_EQ(noting.noted,
              (QStringList{"send lands", "send offBy5", "send clamped", "send refuses",
                           "await 1 of 4", "send offBy5", "send clamped", "await 1 of 2"}));
    ASSERT_EQ(together.size(), 4);
    // Windows finished in the first round (0 landed, 3 refused) are answered first, in index
    // order, then the two repeats.
    EXPECT_EQ(answerOrder, (QList<qsizetype>{0, 3, 1, 2}));

    // The same writes one window at a time, from the same places.
    for (const AXElement w : windows) {
        desktop.setFrame(w, initial);
    }
    desktop.failWrites(refuses, AXAttribute::position, {AXError::notEnoughPrecision});
    // Frames were reset above, and the position failure is set again, so each lone write starts
    // from the state its batch write started from. The lone writes use `service` with no gate and
    // the same flag.
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const FrameApplyResult alone =
            test::await(service.setFrame(target, references[i], flag, WriteGate{}));
        EXPECT_EQ(described(together[i]), described(alone)) << i;
    }

    // A window the pass stops at ends the moves; a cancellation between two windows' writes
    // leaves the later window unwritten while the earlier one is still answered.
    for (const AXElement w : windows) {
        desktop.setFrame(w, initial);
    }
    noting.noted.clear();
    together.clear();
    answerOrder.clear();
    // Index 1 cancels the flag in its own prepare, and index 2 stops the pass, so index 3 is never
    // prepared.
    steps.prepare = [&](WindowService::Job &, qsizetype i) {
        if (i == 1) {
            flag->cancel();
        }
        return i < 2 ? MoveDecision::writing(target, references[i], std::nullopt)
                     : MoveDecision::stopping();
    };
    test::await(noted.moveEach(windows.size(), flag, steps));
    // Only lands is sent. Window 1 sees the cancellation before its write, and nothing after index
    // 2 runs.
    EXPECT_EQ(noting.noted, (QStringList{"send lands", "await 1 of 1"}));
    // The cancelled window is answered at once, before the single await for lands completes.
    EXPECT_EQ(answerOrder, (QList<qsizetype>{1, 0}));
    // Lands was sent before the flag was set, so it reaches the target and is not marked
    // cancelled.
    EXPECT_EQ(together[0].after, target);
    EXPECT_FALSE(together[0].cancelled);
    EXPECT_TRUE(together[1].cancelled);
    EXPECT_FALSE(together[1].attemptedWrite);
    EXPECT_EQ(direct.readFrameNow(references[1]), initial);
}

class SetFrame : public test::DesktopFixture {
protected:
    void SetUp() override { test::ensureApplication(); }

    qint32 pid = desktop.addApplication("com.example.editor", "Editor");
    AXElement window = desktop.addWindow(pid, initial);
    // Loops that cancel it make a fresh one per case, so one case's cancellation does not reach
    // the next.
    std::shared_ptr<CancellationFlag> flag = std::make_shared<CancellationFlag>();

    // The stored frame is always `initial` and the number is the live one, so the reference
    // matches the window only while it stands at `initial`.
    WindowReference reference()
    {
        return DesktopFixture::reference(window, pid, QStringLiteral("com.example.editor"),
                                         QStringLiteral("Editor"), initial,
                                         desktop.windowNumber(window));
    }

    // No gate by default, the shared `flag`, and a reference built anew on each call.
    FrameApplyResult run(WriteGate gate = {}, const RectD &to = target)
    {
        return test::await(service.setFrame(to, reference(), flag, std::move(gate)));
    }

    QStringList writes()
    {
        QStringList list;
        for (const FakeCall &call : desktop.calls()) {
            if (call.kind == FakeCall::Kind::write) {
                // Any write not of the size is listed as "position".
                list.append(call.attribute == AXAttribute::size ? "size" : "position");
            }
        }
        return list;
    }

    // Runs `action` when the n-th write (1-based) is made, before it takes effect.
    void atWrite(int n, std::function<void()> action)
    {
        // The count lives on the heap, shared by every copy of the hook the fake keeps, so it
        // keeps counting across calls. Only calls of kind write advance it; reads do not.
        auto count = std::make_shared<int>(0);
        desktop.setHook([count, n, action](const FakeCall &call) {
            if (call.kind == FakeCall::Kind::write && ++*count == n) {
                action();
            }
        });
    }

    // 5 points is one more than the 4-point tolerance, so the first attempt falls short and
    // exactly one repeat follows.
    void landFivePointsOff()
    {
        FakeWindowBehaviour behaviour;
        behaviour.positionOffset = AXPoint{5, 0};
        desktop.setBehaviour(window, behaviour);
    }
};

TEST_F(SetFrame, WritesSizeThenPositionAndStopsWhenInPlace)
{
    const FrameApplyResult result = run();
    EXPECT_EQ(writes(), (QStringList{"size", "position"}));
    EXPECT_EQ(result.target, target);
    EXPECT_EQ(result.before, initial);
    EXPECT_EQ(result.after, target);
    EXPECT_TRUE(result.allFailures().isEmpty());
    EXPECT_TRUE(result.attemptedWrite);
    EXPECT_FALSE(result.cancelled || result.permissionDenied || result.gestureBlocked);
    // A full write leaves a 0.6 s messaging timeout on the window, longer than the 0.35 s left by
    // reads.
    EXPECT_EQ(desktop.messagingTimeout(window), 0.6);
    // A write that lands with no failure has no message.
    EXPECT_EQ(result.message(), std::nullopt);
}

TEST_F(SetFrame, RepeatsOnceWhenTheFirstAttemptFallsShort)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QStringList writes;
        std::optional<RectD> after;
        std::optional<AXWriteFailure> sizeFailure;
        std::optional<AXWriteFailure> positionFailure;
    };
    // {197, 152, 400, 300}: 3 and 2 points from the target position, so once the size write lands
    // the window is in place.
    const RectD nearTarget{target.x - 3, target.y + 2, 400, 300};
    // Each expected failure carries the code of the AXError its case injects. cannotComplete is
    // transient and repeated, while notEnoughPrecision and attributeUnsupported are never
    // repeated. A window removed during the size write fails both writes as missing and leaves
    // nothing to read back. The first failure stays in sizeFailure or positionFailure even when
    // the repeat lands.
    const Case cases[] = {
        {"lands within 4 points: no repeat",
         [&] {
             FakeWindowBehaviour b;
             // 4 points off in both axes still counts as landed: the tolerance includes 4.
             b.positionOffset = AXPoint{4, -4};
             desktop.setBehaviour(window, b);
         },
         {"size", "position"},
         RectD{target.x + 4, target.y - 4, target.width, target.height},
         std::nullopt,
         std::nullopt},
        {"position lands 5 points off: both written again",
         [&] { landFivePointsOff(); },
         {"size", "position", "size", "position"},
         RectD{target.x + 5, target.y, target.width, target.height},
         std::nullopt,
         std::nullopt},
        {"the size applies only after the move",
         [&] {
             FakeWindowBehaviour b;
             // The first size write is lost until the window moves, so the repeat lands it exactly
             // on target.
             b.sizeOnlyAfterMove = true;
             desktop.setBehaviour(window, b);
         },
         {"size", "position", "size", "position"},
         target,
         std::nullopt,
         std::nullopt},
        {"clamped by the application: repeated once, then reported as it is",
         [&] {
             FakeWindowBehaviour b;
             // The width stays 450 after the repeat. With no failure, the clamped frame is simply
             // reported as `after`.
             b.maximumSize = AXSize{450, 300};
             desktop.setBehaviour(window, b);
         },
         {"size", "position", "size", "position"},
         RectD{target.x, target.y, 450, 300},
         std::nullopt,
         std::nullopt},
        {"transient size failure: both repeated",
         [&] { desktop.failWrites(window, AXAttribute::size, {AXError::cannotComplete}); },
         {"size", "position", "size", "position"},
         target,
         AXWriteFailure::make(-25204),
         std::nullopt},
        {"transient position failure while already in place: only the position again",
         [&] {
             // The size write brings the window into place. The position then fails transiently,
             // so only the position is written again, and it lands on the target.
             desktop.setFrame(window, nearTarget);
             desktop.failWrites(window, AXAttribute::position, {AXError::cannotComplete});
         },
         {"size", "position", "position"},
         target,
         std::nullopt,
         AXWriteFailure::make(-25204)},
        {"rejected position: never repeated",
         [&] { desktop.failWrites(window, AXAttribute::position, {AXError::notEnoughPrecision}); },
         {"size", "position"},
         RectD{initial.x, initial.y, target.width, target.height},
         std::nullopt,
         AXWriteFailure::make(-25214)},
        {"unsupported size: never repeated",
         [&] { desktop.failWrites(window, AXAttribute::size, {AXError::attributeUnsupported}); },
         {"size", "position"},
         RectD{target.x, target.y, initial.width, initial.height},
         AXWriteFailure::make(-25205),
         std::nullopt},
        {"the window vanishes at the size write",
         [&] { atWrite(1, [&] { desktop.removeElement(window); }); },
         {"size", "position"},
         std::nullopt,
         AXWriteFailure::make(-25202),
         AXWriteFailure::make(-25202)},
    };
    // Every setting a case can change is reset first, so no frame, behaviour, failure or hook
    // leaks into the next case.
    for (const Case &c : cases) {
        desktop.setFrame(window, initial);
        desktop.setBehaviour(window, {});
        desktop.failWrites(window, AXAttribute::size, {});
        desktop.failWrites(window, AXAttribute::position, {});
        desktop.setHook({});
        c.arrange();
        // Cleared after arrange, so only calls made by run() are compared.
        desktop.clearCalls();
        const FrameApplyResult result = run();
        EXPECT_EQ(writes(), c.writes) << c.name;
        EXPECT_EQ(result.after, c.after) << c.name;
        EXPECT_EQ(result.sizeFailure, c.sizeFailure) << c.name;
        EXPECT_EQ(result.positionFailure, c.positionFailure) << c.name;
        // No case here fails on its repeat, so both retry failures stay empty throughout.
        EXPECT_EQ(result.retrySizeFailure, std::nullopt) << c.name;
        EXPECT_EQ(result.retryPositionFailure, std::nullopt) << c.name;
        EXPECT_FALSE(result.permissionDenied) << c.name;
        // A readback failure is reported exactly when no frame was read afterwards, which here
        // happens only for the vanished window.
        EXPECT_EQ(result.readbackFailure.has_value(), !c.after.has_value()) << c.name;
    }
}

// A window that grows in steps (a terminal's character cells) stands as near the target as its
// steps let it: the desktop names that frame in its answer, and the write ends there at once.
// Where the desktop names none (one attribute at a time), the repetition still tells.
TEST_F(SetFrame, AWindowHeldToItsSizeStepsIsWrittenOnce)
{
    FakeWindowBehaviour cells;
    cells.sizeIncrements = AXSize{7, 13};
    cells.baseSize = AXSize{4, 4};
    // A 500 × 350 target fits 70 whole steps across, since (500 − 4) / 7 ≈ 70.9, and 26 down,
    // since (350 − 4) / 13 ≈ 26.6. That gives the 494 × 342 expected below.
    desktop.setBehaviour(window, cells);
    const RectD steps{target.x, target.y, 494, 342}; // 4 + 70 × 7, 4 + 26 × 13
    for (const bool inOneRequest : {true, false}) {
        desktop.setWritesFramesInOneRequest(inOneRequest);
        desktop.setFrame(window, initial);
        desktop.clearCalls();
        const FrameApplyResult result = run();
        const QStringList once{"size", "position"};
        // In one request, the desktop's answer names the stepped frame and no repeat follows.
        // Written one attribute at a time, the window falls 6 and 8 points short, so one repeat is
        // made; it lands on the same frame, and the write ends with no failure.
        EXPECT_EQ(writes(), inOneRequest ? once : once + once) << inOneRequest;
        EXPECT_EQ(result.after, steps) << inOneRequest;
        EXPECT_TRUE(result.allFailures().isEmpty()) << inOneRequest;
        // Landing short because of the size steps is not reported as taken back.
        EXPECT_FALSE(result.takenBack) << inOneRequest;
        EXPECT_EQ(result.message(), std::nullopt) << inOneRequest;
    }
}

TEST_F(SetFrame, ALateAnswerCostsTheTimeoutAndCountsAsTransient)
{
    // 1.0 s of latency outlasts the 0.6 s write timeout, so each size write times out and counts
    // as transient.
    desktop.setWriteLatency(window, AXAttribute::size, 1.0);
    const Clock::TimePoint start = desktop.clock().now();
    const FrameApplyResult result = run();
    EXPECT_EQ(desktop.clock().now() - start, seconds(1.2)); // two size writes of 0.6 s each
    EXPECT_EQ(writes(), (QStringList{"size", "position", "size", "position"}));
    EXPECT_EQ(result.sizeFailure, AXWriteFailure::make(-25204));
    EXPECT_EQ(result.retrySizeFailure, AXWriteFailure::make(-25204));
    // Only the position landed, so `after` keeps the initial size at the target position.
    EXPECT_EQ(result.after, (RectD{target.x, target.y, initial.width, initial.height}));
    EXPECT_EQ(result.message(), "The app did not respond");
}

TEST_F(SetFrame, RejectedPositionNamesTheRejection)
{
    desktop.failWrites(window, AXAttribute::position, {AXError::notEnoughPrecision});
    EXPECT_EQ(run().message(), "The app rejected the position or size");
}

TEST_F(SetFrame, UnreadableResultIsReportedAsUnverified)
{
    // From the position write on, size reads fail. The readback after the first attempt fails,
    // which causes the repeat, and the readback after the repeat fails again.
    atWrite(2, [&] { desktop.failReads(window, AXAttribute::size, AXError::cannotComplete); });
    const FrameApplyResult result = run();
    EXPECT_EQ(writes(), (QStringList{"size", "position", "size", "position"}));
    EXPECT_EQ(result.after, std::nullopt);
    // Kind transient with code 0 and the service's own text, not a code taken from an AXError.
    EXPECT_EQ(result.readbackFailure,
              (AXWriteFailure{AXWriteFailure::Kind::transient, 0,
                              QStringLiteral("Couldn’t verify the window’s position or size")}));
    // The message joins a fixed sentence with the readback failure's own text.
    EXPECT_EQ(result.message(),
              "The window’s position could not be read back. "
              "Couldn’t verify the window’s position or size");
}

TEST_F(SetFrame, AWindowThatIsGoneOrChangedIsNotTouched)
{
    const AXWriteFailure unavailable{AXWriteFailure::Kind::invalidElement, 0,
                                     QStringLiteral("The window is no longer available")};
    // A window whose role is now a sheet no longer qualifies, so it is left alone. There is no
    // write and no before frame, and the reason goes into sizeFailure.
    desktop.setAttribute(window, AXAttribute::role, QStringLiteral("AXSheet"));
    FrameApplyResult result = run();
    EXPECT_EQ(result.sizeFailure, unavailable);
    EXPECT_FALSE(result.attemptedWrite);
    EXPECT_EQ(result.before, std::nullopt);
    EXPECT_EQ(result.after, std::nullopt);
    EXPECT_TRUE(writes().isEmpty());

    // A removed window gets the same failure. Unlike a window that vanishes mid-write, it has no
    // readback failure.
    desktop.removeElement(window);
    result = run();
    EXPECT_EQ(result.sizeFailure, unavailable);
    EXPECT_EQ(result.readbackFailure, std::nullopt);
}

TEST_F(SetFrame, BeforeFallsBackToTheReferencesFrame)
{
    // Position reads fail from the start, so the before frame cannot be read. It falls back to the
    // reference's `initial`, not the live 640 × 480. The hook lifts the failure at the first write
    // so that the rest runs normally.
    desktop.failReads(window, AXAttribute::position, AXError::cannotComplete);
    atWrite(1, [&] { desktop.failReads(window, AXAttribute::position, AXError::success); });
    desktop.setFrame(window, {0, 0, 640, 480});
    EXPECT_EQ(run().before, initial);
}

TEST_F(SetFrame, TrustLostAtEachStep)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QStringList writes;
        bool attemptedWrite;
        bool before;
        bool sizeFailure;
        bool permissionDenied;
    };
    // Trust lost during the size write records a size failure and denied permission, and no
    // position write follows. Lost at the position write or later, there is no size failure,
    // because the size had already been written.
    const Case cases[] = {
        {"before the call", [&] { desktop.setTrusted(false); }, {}, false, false, false, true},
        {"at the role read: the window cannot be checked",
         [&] {
             // The hook fires on any call naming the role attribute, so trust goes at the first
             // role read, before any write.
             desktop.setHook([&](const FakeCall &call) {
                 if (call.attribute == AXAttribute::role) {
                     desktop.setTrusted(false);
                 }
             });
         },
         {},
         false,
         false,
         true,
         false},
        {"at the size write: no position write follows",
         [&] { atWrite(1, [&] { desktop.setTrusted(false); }); },
         {"size"},
         true,
         true,
         true,
         true},
        {"at the position write",
         [&] { atWrite(2, [&] { desktop.setTrusted(false); }); },
         {"size", "position"},
         true,
         true,
         false,
         true},
        {"at the repeated size write",
         [&] {
             // The window must land off target for writes 3 and 4 to exist.
             landFivePointsOff();
             atWrite(3, [&] { desktop.setTrusted(false); });
         },
         {"size", "position", "size"},
         true,
         true,
         false,
         true},
        {"at the repeated position write",
         [&] {
             landFivePointsOff();
             atWrite(4, [&] { desktop.setTrusted(false); });
         },
         {"size", "position", "size", "position"},
         true,
         true,
         false,
         true},
    };
    for (const Case &c : cases) {
        desktop.setTrusted(true);
        desktop.setFrame(window, initial);
        desktop.setBehaviour(window, {});
        desktop.setHook({});
        c.arrange();
        desktop.clearCalls();
        const FrameApplyResult result = run();
        EXPECT_EQ(writes(), c.writes) << c.name;
        EXPECT_EQ(result.attemptedWrite, c.attemptedWrite) << c.name;
        EXPECT_EQ(result.before.has_value(), c.before) << c.name;
        EXPECT_EQ(result.sizeFailure.has_value(), c.sizeFailure) << c.name;
        // A failed role read looks like a vanished window; every other step names the permission.
        EXPECT_EQ(result.permissionDenied, c.permissionDenied) << c.name;
        EXPECT_EQ(result.after, std::nullopt) << c.name; // nothing can be read without trust
    }
}

TEST_F(SetFrame, TheGateIsAskedBeforeEveryWriteAndStopsThemWhenClosed)
{
    struct Case {
        const char *name;
        QList<bool> answers;
        bool fivePointsOff;
        QStringList writes;
        int asked;
        bool attemptedWrite;
        bool after;
    };
    // Each ask consumes one answer, and a write is made only after a true answer. When the gate
    // closes, asks exceed writes by one; for example, {true, true, false} gives 3 asks and 2
    // writes.
    const Case cases[] = {
        {"open throughout", {}, false, {"size", "position"}, 2, true, true},
        {"open throughout, with a repeat",
         {},
         true,
         {"size", "position", "size", "position"},
         4,
         true,
         true},
        {"closed before the first write", {false}, false, {}, 1, false, false},
        {"closed before the position write", {true, false}, false, {"size"}, 2, true, true},
        {"closed before the repeated writes",
         {true, true, false},
         true,
         {"size", "position"},
         3,
         true,
         true},
        {"closed before the repeated position write",
         {true, true, true, false},
         true,
         {"size", "position", "size"},
         4,
         true,
         true},
    };
    for (const Case &c : cases) {
        desktop.setFrame(window, initial);
        desktop.setBehaviour(window, {});
        if (c.fivePointsOff) {
            landFivePointsOff();
        }
        desktop.clearCalls();
        auto gate = std::make_shared<ScriptedGate>();
        gate->answers = c.answers;
        const FrameApplyResult result = run(gateOf(gate));
        EXPECT_EQ(writes(), c.writes) << c.name;
        EXPECT_EQ(gate->asked, c.asked) << c.name;
        // gestureBlocked is set exactly when some answer was false.
        EXPECT_EQ(result.gestureBlocked, c.answers.contains(false)) << c.name;
        EXPECT_EQ(result.attemptedWrite, c.attemptedWrite) << c.name;
        // A frame is read back whenever at least one write went out, even when the gate stopped
        // the rest.
        EXPECT_EQ(result.after.has_value(), c.after) << c.name;
        EXPECT_FALSE(result.cancelled) << c.name;
        EXPECT_EQ(result.readbackFailure, std::nullopt) << c.name;
    }
}

TEST_F(SetFrame, CancellationAtEachCheckpoint)
{
    struct Case {
        const char *name;
        int cancelAtWrite; // 0: before the call
        bool withGate;
        QStringList writes;
        bool cancelled;
        bool after;
    };
    // The cancellation made during write n is seen at the next checkpoint. When it comes during
    // write 2, it is seen where the repeat would begin: the first attempt is kept and the result
    // is not marked cancelled, whereas at write 3 it is.
    const Case cases[] = {
        {"before the size write", 0, false, {}, true, false},
        {"before the position write", 1, false, {"size"}, true, true},
        {"before the repeated writes: the first attempt stands",
         2,
         false,
         {"size", "position"},
         false,
         true},
        {"before the repeated position write", 3, false, {"size", "position", "size"}, true, true},
        {"before the size write, with a gate", 0, true, {}, true, false},
        {"before the position write, with a gate", 1, true, {"size"}, true, true},
        {"before the repeated writes, with a gate", 2, true, {"size", "position"}, false, true},
    };
    for (const Case &c : cases) {
        // A fresh flag per case, since the previous case left its flag cancelled.
        flag = std::make_shared<CancellationFlag>();
        desktop.setFrame(window, initial);
        landFivePointsOff();
        desktop.setHook({});
        if (c.cancelAtWrite == 0) {
            flag->cancel();
        } else {
            // Captures this case's flag by value, so the hook cancels the right flag even after
            // the member is replaced.
            atWrite(c.cancelAtWrite, [f = flag] { f->cancel(); });
        }
        desktop.clearCalls();
        auto gate = std::make_shared<ScriptedGate>();
        const FrameApplyResult result = run(c.withGate ? gateOf(gate) : WriteGate{});
        EXPECT_EQ(writes(), c.writes) << c.name;
        EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
        EXPECT_EQ(result.after.has_value(), c.after) << c.name;
        EXPECT_EQ(result.attemptedWrite, !c.writes.isEmpty()) << c.name;
        // A cancellation seen before the gate is asked leaves it unasked.
        if (c.withGate) {
            // Asks equal the cancelling write's number: cancellation is checked before the gate,
            // so the ask for the following write never happens.
            EXPECT_EQ(gate->asked, c.cancelAtWrite) << c.name;
        }
    }
}

TEST_F(SetFrame, CancellationWhileTheGateIsAskedStopsBeforeTheNextWrite)
{
    // Ask n cancels before write n, so n − 1 writes are made and the result is cancelled. At ask
    // 3, before the repeat, the result is still marked cancelled, unlike a cancellation made
    // during write 2.
    for (int askedAt : {1, 2, 3, 4}) {
        flag = std::make_shared<CancellationFlag>();
        desktop.setFrame(window, initial);
        landFivePointsOff();
        desktop.clearCalls();
        auto gate = std::make_shared<ScriptedGate>();
        // Holds a raw pointer to the gate; capturing the shared pointer would make the gate own
        // itself through its own callback.
        gate->whileAsked = [g = gate.get(), askedAt, f = flag] {
            if (g->asked == askedAt) {
                f->cancel();
            }
        };
        const FrameApplyResult result = run(gateOf(gate));
        EXPECT_TRUE(result.cancelled) << askedAt;
        EXPECT_EQ(writes().size(), askedAt - 1) << askedAt;
        EXPECT_EQ(result.attemptedWrite, askedAt > 1) << askedAt;
        EXPECT_EQ(result.after.has_value(), askedAt > 1) << askedAt;
    }
}

// Where the backend can send size and position as one request, a write without a gate does so:
// the same writes, in the same order, with the same outcomes, and one wait instead of two.
TEST_F(SetFrame, SizeAndPositionGoAsOneRequestWhereTheBackendCanAndNoGateWaits)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        bool withGate;
        QStringList writes;
        int requests;
        bool permissionDenied;
        bool cancelled;
        bool after;
    };
    // Requests count the calls of kind frameWrite, while the writes list still shows size and
    // position for each request.
    const Case cases[] = {
        {"lands", [] {}, false, {"size", "position"}, 1, false, false, true},
        {"lands five points off: the repeat is one request too",
         [&] { landFivePointsOff(); },
         false,
         {"size", "position", "size", "position"},
         2,
         false,
         false,
         true},
        {"transient position failure while in place: only the position again",
         [&] {
             // The size alone brings the window into place. The position failure is transient, so
             // the repeat is a lone position write, not a second request.
             desktop.setFrame(window, {target.x - 3, target.y + 2, 400, 300});
             desktop.failWrites(window, AXAttribute::position, {AXError::cannotComplete});
         },
         false,
         {"size", "position", "position"},
         1,
         false,
         false,
         true},
        {"with a gate, each write waits for it in turn",
         [] {},
         true,
         {"size", "position"},
         0,
         false,
         false,
         true},
        {"access off at the size: the position is not written",
         [&] { atWrite(1, [&] { desktop.setTrusted(false); }); },
         false,
         {"size"},
         1,
         true,
         false,
         false},
        {"access off at the position: the operation ends there",
         [&] { atWrite(2, [&] { desktop.setTrusted(false); }); },
         false,
         {"size", "position"},
         1,
         true,
         false,
         false},
        {"a cancellation while the request runs: the first attempt stands",
         [&] { atWrite(1, [f = flag] { f->cancel(); }); },
         false,
         {"size", "position"},
         1,
         false,
         false,
         true},
    };
    // Set once; every case below runs with one-request writes.
    desktop.setWritesFramesInOneRequest(true);
    for (const Case &c : cases) {
        flag = std::make_shared<CancellationFlag>();
        desktop.setTrusted(true);
        desktop.setFrame(window, initial);
        desktop.setBehaviour(window, {});
        // Clears the position failure one case sets, so it does not carry over.
        desktop.failWrites(window, AXAttribute::position, {});
        desktop.setHook({});
        c.arrange();
        desktop.clearCalls();
        const FrameApplyResult result =
            run(c.withGate ? gateOf(std::make_shared<ScriptedGate>()) : WriteGate{});
        const QList<FakeCall> calls = desktop.calls();
        const auto requests = std::count_if(calls.begin(), calls.end(), [](const FakeCall &call) {
            return call.kind == FakeCall::Kind::frameWrite;
        });
        EXPECT_EQ(writes(), c.writes) << c.name;
        EXPECT_EQ(requests, c.requests) << c.name;
        EXPECT_EQ(result.permissionDenied, c.permissionDenied) << c.name;
        EXPECT_EQ(result.cancelled, c.cancelled) << c.name;
        // With trust gone nothing can be read, so there is no after frame. A cancellation made
        // while the one request runs keeps its result.
        EXPECT_EQ(result.after.has_value(), c.after) << c.name;
        EXPECT_EQ(result.readbackFailure, std::nullopt) << c.name;
    }
}

TEST_F(SetFrame, MouseButtonGateHoldsWritesWhileAButtonIsPressed)
{
    // One pressed button keeps the gate closed, so nothing is written and the result reports the
    // gesture as blocked.
    desktop.setPressedMouseButtons(1);
    FrameApplyResult result = run(mouseButtonWriteGate(desktop));
    EXPECT_TRUE(result.gestureBlocked);
    EXPECT_FALSE(result.attemptedWrite);

    // With no button pressed, the same gate opens and the write lands on the target.
    desktop.setPressedMouseButtons(0);
    result = run(mouseButtonWriteGate(desktop));
    EXPECT_FALSE(result.gestureBlocked);
    EXPECT_EQ(result.after, target);
}
