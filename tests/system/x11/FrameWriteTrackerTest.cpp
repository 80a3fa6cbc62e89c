// When a frame write has its answer, on a virtual clock: each row scripts what a window manager
// does with the requests (moves, notifications, a question answered, a window gone) and checks
// how and when each write ended. No X server: the loop below feeds the tracker as the writer's
// xcb loop does.
#include "system/fake/FakeClock.h"
#include "system/x11/FrameWriteTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace ostrel::x11 {
namespace {

using State = FrameWriteTracker::State;
using Ending = FrameWriteTracker::Ending;
using Geometry = FrameWriteTracker::Geometry;
using std::chrono::milliseconds;

constexpr RectD before{100, 100, 400, 300};
constexpr RectD asked{700, 200, 640, 480};
constexpr RectD sizedOnly{100, 100, 640, 480};
constexpr RectD placedOnly{700, 200, 400, 300};
constexpr RectD elsewhere{650, 180, 600, 450};

// What the window manager (and the client) does with one window's request, in milliseconds
// from the start.
struct Window {
    std::vector<std::pair<int, RectD>> moves = {}; // from then on the client stands there
    std::vector<int> notifications = {};           // configure notifications
    std::optional<int> gone = std::nullopt;        // destroyed then
    bool sizeAllowed = true;                       // its size hints allow the size asked
    RectD expected = asked;
    bool answersPing = true;
    int pongLag = 0;                                 // a ping is answered this much later
    std::vector<int> frameChanges = {};              // extents or state changed then
    std::optional<int> unmaximizedAt = std::nullopt; // the write took the maximized state away
    std::vector<int> told = {};     // notifications that showed the window where asked
    std::vector<int> toldSize = {}; // notifications that showed the size asked alone
    bool heldBefore = false;        // asked back where it stood before the last write to it

    RectD at(int t) const
    {
        RectD now = before;
        for (const auto &[when, where] : moves) {
            if (when <= t) {
                now = where;
            }
        }
        return now;
    }
};

Window heldBefore(Window w)
{
    w.heldBefore = true;
    return w;
}

struct Expected {
    Ending ending;
    int at; // ms: when the window manager's answer came (the client's say began, or it ended)
    AXError position = AXError::success;
    AXError size = AXError::success;
    std::optional<int> done = std::nullopt; // ms: when the write ended, after the client's say
    bool takenBack = false; // the window stood where asked, and its client changed it since
};

struct StateAt {
    int at;
    size_t window;
    State state;
};

struct Row {
    const char *name;
    std::vector<Window> windows; // sent in this order at the start
    std::optional<int> probeAnswered;
    std::vector<Expected> expected;
    std::vector<StateAt> states = {};
    // The window manager answered a question before these writes.
    bool answersQuestions = false;
    // It answers every question this long after it is asked (instead of `probeAnswered`).
    std::optional<int> probeLag = std::nullopt;
    // The quiet spell that ends a say once the client has handled what came before (ms); 0 shows
    // what the pings alone decide.
    std::optional<int> clientQuiet = std::nullopt;
};

// Feeds the tracker what the script says happened by now, reads what it asks, and moves the
// clock to whatever comes first: the tracker's next look or the script's next event.
struct Player {
    FakeClock clock;
    FrameWriteTiming timing;
    FrameWriteTracker tracker{clock, timing};
    Clock::TimePoint start = clock.now();
    std::vector<FrameWriteTracker::Id> ids;
    std::map<size_t, std::pair<FrameWriteTracker::Answer, int>> answers;
    std::vector<size_t> notified;      // notifications fed so far, per window
    std::vector<size_t> toldSoFar;     // notifications where asked fed so far, per window
    std::vector<size_t> sizeToldSoFar; // notifications of the size asked fed so far
    std::vector<size_t> changed;       // frame changes fed so far, per window
    std::map<size_t, int> windowManagerAnswered;
    std::map<size_t, int> pongsDue;
    std::optional<quint64> firstProbe; // the one question `probeAnswered` answers
    std::map<quint64, int> probesDue;  // with `probeLag`: each question and when it is answered
    bool probeFed = false;

    int now() const
    {
        return int(
            std::chrono::duration_cast<milliseconds>(const_cast<FakeClock &>(clock).now() - start)
                .count());
    }

    void play(const Row &row, const std::function<void(int)> &onStep = {})
    {
        if (row.clientQuiet) {
            timing.clientQuiet = milliseconds(*row.clientQuiet);
        }
        if (row.answersQuestions) {
            tracker.probeAnswered(tracker.probeSent());
        }
        for (size_t i = 0; i < row.windows.size(); ++i) {
            const Window &w = row.windows[i];
            FrameWriteTracker::Client client;
            client.answersPing = w.answersPing;
            client.heldBefore = w.heldBefore;
            if (w.unmaximizedAt) {
                client.unmaximizedAt = start + milliseconds(*w.unmaximizedAt);
            }
            ids.push_back(tracker.sent(
                quint32(0x400000 + i), before, w.expected, milliseconds(600),
                [w] { return w.sizeAllowed; }, client));
        }
        notified.assign(row.windows.size(), 0);
        toldSoFar.assign(row.windows.size(), 0);
        sizeToldSoFar.assign(row.windows.size(), 0);
        changed.assign(row.windows.size(), 0);
        for (int step = 0; step < 10000 && answers.size() < row.windows.size(); ++step) {
            const int t = now();
            for (size_t i = 0; i < row.windows.size(); ++i) {
                const Window &w = row.windows[i];
                if (w.gone && *w.gone <= t) {
                    tracker.destroyed(ids[i]);
                }
                while (toldSoFar[i] < w.told.size() && w.told[toldSoFar[i]] <= t) {
                    ++toldSoFar[i];
                    tracker.toldWhereAsked(ids[i]);
                }
                while (sizeToldSoFar[i] < w.toldSize.size() && w.toldSize[sizeToldSoFar[i]] <= t) {
                    ++sizeToldSoFar[i];
                    tracker.toldSizeAsked(ids[i]);
                }
                while (notified[i] < w.notifications.size() && w.notifications[notified[i]] <= t) {
                    ++notified[i];
                    tracker.configureSeen(ids[i]);
                }
                while (changed[i] < w.frameChanges.size() && w.frameChanges[changed[i]] <= t) {
                    ++changed[i];
                    tracker.frameChanged(ids[i]);
                }
                if (const auto pong = pongsDue.find(i);
                    pong != pongsDue.end() && pong->second <= t) {
                    pongsDue.erase(pong);
                    tracker.pongSeen(ids[i]);
                }
            }
            if (firstProbe && !probeFed && row.probeAnswered && *row.probeAnswered <= t) {
                probeFed = true;
                tracker.probeAnswered(*firstProbe);
            }
            while (!probesDue.empty() && probesDue.begin()->second <= t) {
                tracker.probeAnswered(probesDue.begin()->first);
                probesDue.erase(probesDue.begin());
            }
            for (const FrameWriteTracker::Id id : tracker.toRead()) {
                const size_t i = size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
                const Window &w = row.windows[i];
                Geometry g;
                if (w.gone && *w.gone <= t) {
                    g.status = Geometry::Status::gone;
                } else {
                    g.status = Geometry::Status::ok;
                    g.client = w.at(t);
                }
                tracker.geometryRead(id, g);
            }
            for (const FrameWriteTracker::Id id : tracker.toPing()) {
                const size_t i = size_t(std::find(ids.begin(), ids.end(), id) - ids.begin());
                pongsDue[i] = t + row.windows[i].pongLag;
            }
            for (size_t i = 0; i < ids.size(); ++i) {
                if (!windowManagerAnswered.count(i)
                    && (tracker.state(ids[i]) == State::clientTurn || tracker.answer(ids[i]))) {
                    windowManagerAnswered[i] = t;
                }
                if (!answers.count(i)) {
                    if (const auto answer = tracker.answer(ids[i])) {
                        answers[i] = {*answer, t};
                    }
                }
            }
            if (onStep) {
                onStep(t);
            }
            if (row.probeLag) {
                if (tracker.wantsProbe()) {
                    probesDue[tracker.probeSent()] = t + *row.probeLag;
                }
            } else if (!firstProbe && tracker.wantsProbe()) {
                firstProbe = tracker.probeSent();
            }
            // The next thing due: the tracker's wake-up or the script's next event.
            const Clock::TimePoint wake = tracker.wakeAt();
            int next = wake == Clock::TimePoint::max()
                ? 1000000
                : int(std::chrono::duration_cast<milliseconds>(wake - start).count());
            for (const Window &w : row.windows) {
                for (const int n : w.notifications) {
                    if (n > t) {
                        next = std::min(next, n);
                    }
                }
                for (const int n : w.frameChanges) {
                    if (n > t) {
                        next = std::min(next, n);
                    }
                }
                for (const std::vector<int> &times : {w.told, w.toldSize}) {
                    for (const int n : times) {
                        if (n > t) {
                            next = std::min(next, n);
                        }
                    }
                }
                if (w.gone && *w.gone > t) {
                    next = std::min(next, *w.gone);
                }
            }
            for (const auto &[i, due] : pongsDue) {
                next = std::min(next, due);
            }
            if (row.probeAnswered && !probeFed && *row.probeAnswered > t) {
                next = std::min(next, *row.probeAnswered);
            }
            if (!probesDue.empty()) {
                next = std::min(next, probesDue.begin()->second);
            }
            if (next > t) {
                clock.advance(milliseconds(next - t));
            }
        }
    }
};

const char *name(Ending ending)
{
    switch (ending) {
    case Ending::landed:
        return "landed";
    case Ending::settled:
        return "settled";
    case Ending::changed:
        return "changed";
    case Ending::timedOut:
        return "timedOut";
    case Ending::unanswered:
        return "unanswered";
    case Ending::unreadable:
        return "unreadable";
    case Ending::gone:
        return "gone";
    }
    return "?";
}

void expectAnswers(const Player &run, const Row &row)
{
    ASSERT_EQ(run.answers.size(), row.expected.size());
    for (size_t i = 0; i < row.expected.size(); ++i) {
        const auto &[answer, done] = run.answers.at(i);
        EXPECT_STREQ(name(answer.ending), name(row.expected[i].ending)) << "window " << i;
        EXPECT_EQ(run.windowManagerAnswered.at(i), row.expected[i].at) << "window " << i;
        if (row.expected[i].done) {
            EXPECT_EQ(done, *row.expected[i].done) << "window " << i;
        }
        EXPECT_EQ(answer.position, row.expected[i].position) << "window " << i;
        EXPECT_EQ(answer.size, row.expected[i].size) << "window " << i;
        EXPECT_EQ(answer.takenBack, row.expected[i].takenBack) << "window " << i;
        // A read after the answer that finds the window elsewhere reads as its client's change
        // exactly when the window manager had put it where asked.
        EXPECT_EQ(answer.landed, row.expected[i].ending == Ending::landed || answer.takenBack)
            << "window " << i;
    }
}

TEST(FrameWriteTracker, EndsEachWriteAsTheWindowManagerAnswersIt)
{
    constexpr auto nep = AXError::notEnoughPrecision;
    constexpr auto silent = AXError::windowManagerSilent;
    const std::vector<Row> rows = {
        {"told at once", {{{{30, asked}}, {30}}}, std::nullopt, {{Ending::landed, 30}}},
        {"a late notification: the regular look finds the window in place",
         {{{{10, asked}}, {200}}},
         std::nullopt,
         {{Ending::landed, 20}}},
        {"no notification at all, and no answer to the question: the regular look",
         {{{{3, asked}}, {}}},
         std::nullopt,
         {{Ending::landed, 20}}},
        {"no notification at all, but the question asked after the write is answered",
         {{{{3, asked}}, {}}},
         5,
         {{Ending::landed, 5}}},
        {"a later write notified: the silent one before it is looked at then",
         {{{{4, asked}}, {}}, {{{8, asked}}, {8}}},
         std::nullopt,
         {{Ending::landed, 8}, {Ending::landed, 8}}},
        {"half a request applied (the size), the move long after: no early end",
         {{{{10, sizedOnly}, {300, asked}}, {10, 300}}},
         std::nullopt,
         {{Ending::landed, 300}},
         {{50, 0, State::heard}}},
        {"half a request applied (the place), the size later while the hints allow it",
         {{{{10, placedOnly}, {250, asked}}, {10, 250}}},
         std::nullopt,
         {{Ending::landed, 250}}},
        {"a size the hints refuse: the move is the whole answer after a quiet period",
         {{{{10, placedOnly}}, {10}, std::nullopt, false}},
         std::nullopt,
         {{Ending::settled, 70, AXError::success, nep}},
         {{10, 0, State::settling}}},
        {"put elsewhere by the window manager: ends after a quiet period",
         {{{{10, elsewhere}}, {10}}},
         std::nullopt,
         {{Ending::settled, 70}}},
        {"a notification that leaves the window where it was starts no quiet period",
         {{{{100, asked}}, {10, 100}}},
         std::nullopt,
         {{Ending::landed, 100}},
         {{50, 0, State::heard}}},
        {"the window gone while the write waits",
         {{{}, {}, 40}},
         std::nullopt,
         {{Ending::gone, 40, AXError::invalidUIElement, AXError::invalidUIElement}}},
        {"nothing at all: the wait ends before the deadline, the window as it was, and the "
         "window manager is named as the one that did not answer",
         {{{}, {}}},
         std::nullopt,
         {{Ending::unanswered, 550, silent, silent}}},
        {"a later request heard of, this one left as it was: the window manager got to it and "
         "refused it",
         {{{}, {}}, {{{20, asked}}, {20}}},
         std::nullopt,
         {{Ending::timedOut, 570, nep, nep}, {Ending::landed, 20}}},
        // Three requests answered together only at the end: each one's timeout runs from its
        // turn, 5 ms later for each request ahead of it, so the later ones outlast the first.
        {"a burst answered only at its end: the timeout counts from each request's turn",
         {{{{560, asked}}, {560}}, {{{560, asked}}, {560}}, {{{560, asked}}, {560}}},
         std::nullopt,
         {{Ending::unanswered, 550, silent, silent},
          {Ending::unanswered, 555, silent, silent},
          {Ending::landed, 560}},
         {{0, 0, State::sent}, {0, 1, State::queued}, {0, 2, State::queued}}},
        // Once the window manager says anything about one request it is at work on them: those
        // it has said nothing about yet get their whole timeout again from then on.
        {"the first word about one request gives the others their time again",
         {{{{500, asked}}, {500}}, {{{900, asked}}, {900}}, {{{1000, asked}}, {1000}}},
         std::nullopt,
         {{Ending::landed, 500}, {Ending::landed, 900}, {Ending::landed, 1000}},
         {{600, 1, State::sent}, {600, 2, State::queued}}},
        // A window manager known to answer questions that has not answered the one asked after
        // the requests is still working through them (Muffin under load, a whole burst at once
        // after 800 ms): no request's turn is known to have come.
        {"a burst answered only at its end, the question after it too: no request ends before",
         {{{{700, asked}}, {700}}, {{{700, asked}}, {700}}, {{{700, asked}}, {700}}},
         700,
         {{Ending::landed, 700}, {Ending::landed, 700}, {Ending::landed, 700}},
         {},
         true},
        {"a window manager that answers neither the requests nor the question: each request ends "
         "its time for a busy window manager after its deadline",
         {{{}, {}}},
         std::nullopt,
         {{Ending::unanswered, 1750, silent, silent}},
         {},
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Player run;
        std::vector<StateAt> pending = row.states;
        run.play(row, [&](int t) {
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->at <= t) {
                    EXPECT_EQ(int(run.tracker.state(run.ids[it->window])), int(it->state))
                        << "window " << it->window << " at " << t << " ms";
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        });
        expectAnswers(run, row);
    }
}

// Once the window manager has answered, the client has its say: it may take the change back,
// put its size back, move, declare other frame extents. Its say ends only once it has handled
// what came before (a client that answers pings: its answer to a ping sent after the last word
// of its window, and the window manager done with what it asked meanwhile), and then on a change
// it made or after a quiet spell: an answered ping alone ends nothing, since a client may put its
// window back on a timer of its own. The rows with a quiet spell of 0 show what the pings decide.
TEST(FrameWriteTracker, TheClientHasItsSayAfterTheWindowManagersAnswer)
{
    constexpr RectD sizeBack{700, 200, 400, 300};
    constexpr auto success = AXError::success;
    const std::vector<Row> rows = {
        {"a client that answers pings, beside a window manager that answers questions: a ping "
         "at once, then a question asked after its answer",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 1}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 4}},
         {{1, 0, State::clientTurn}},
         true,
         2,
         0},
        {"the same with the quiet spell: its answer alone does not end the say",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 1}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 101}},
         {},
         true,
         2},
        {"a window manager that answers no questions: a look's time after the ping's answer",
         {{{{10, asked}}, {10}}},
         std::nullopt,
         {{Ending::landed, 10, success, success, 30}},
         {},
         false,
         std::nullopt,
         0},
        {"a client that takes no part in pings: a quiet spell ends its say",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, false}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 101}},
         {},
         true,
         2},
        {"a client that puts its size back at once: the window where it stands then, the request "
         "carried out as far as the window manager goes",
         {{{{1, asked}, {3, sizeBack}}, {1, 3}, std::nullopt, true, asked, true, 1}},
         std::nullopt,
         {{Ending::changed, 1, success, success, 6, true}},
         {},
         true,
         2},
        {"a client that answers its ping at once and puts its window back 80 ms later: the say "
         "ends on that change",
         {{{{1, asked}, {80, before}}, {1, 80}, std::nullopt, true, asked, true, 1}},
         std::nullopt,
         {{Ending::changed, 1, success, success, 83, true}},
         {},
         true,
         2},
        {"a client that takes no part in pings and puts its window back 80 ms later: the say "
         "ends a moment after that change",
         {{{{1, asked}, {80, before}}, {1, 80}, std::nullopt, true, asked, false}},
         std::nullopt,
         {{Ending::changed, 1, success, success, 140, true}},
         {},
         true,
         2},
        {"a notification shows the window where asked, and its client takes it back before "
         "anyone looks: the window manager answered, and the client changed the window",
         {{{}, {1, 2}, std::nullopt, true, asked, true, 1, {}, std::nullopt, {1}}},
         std::nullopt,
         {{Ending::changed, 1, success, success, 5, true}},
         {},
         true,
         2},
        {"a notification shows the size asked, and a read finds the old size again: the client "
         "took the change back",
         {{{}, {1, 2}, std::nullopt, true, asked, true, 1, {}, std::nullopt, {}, {1}}},
         std::nullopt,
         {{Ending::changed, 1, success, success, 5, true}},
         {},
         true,
         2},
        {"a notification shows the size asked, and the move follows later: the write waits for "
         "it",
         {{{{1, sizedOnly}, {300, asked}},
           {1, 300},
           std::nullopt,
           true,
           asked,
           true,
           1,
           {},
           std::nullopt,
           {},
           {1}}},
         std::nullopt,
         {{Ending::landed, 300, success, success, 400}},
         {},
         true,
         2},
        // An undo puts a window back at a frame its client held: nothing of it is put back on a
        // timer, so the say ends as soon as the client has handled the change.
        {"back at a frame its client held: the answer to the ping after the window manager's "
         "answer ends the say",
         {heldBefore({{{1, asked}}, {1}, std::nullopt, true, asked, true, 1})},
         std::nullopt,
         {{Ending::landed, 1, success, success, 2}},
         {},
         true,
         2},
        {"the same beside a window manager still busy with other requests: its answer to a "
         "question is not waited for",
         {heldBefore({{{1, asked}}, {1}, std::nullopt, true, asked, true, 1})},
         std::nullopt,
         {{Ending::landed, 1, success, success, 2}},
         {},
         true,
         50},
        {"back at a frame its client held, changed before the client's answer: the say goes on "
         "and ends on that change",
         {heldBefore({{{1, asked}, {2, sizeBack}}, {1, 2}, std::nullopt, true, asked, true, 2})},
         std::nullopt,
         {{Ending::changed, 1, success, success, 4, true}},
         {},
         true,
         2},
        {"back at a frame its client held, changed only once its answer is in: the write ended "
         "on the answer, where the window stood then",
         {heldBefore({{{1, asked}, {3, sizeBack}}, {1, 3}, std::nullopt, true, asked, true, 1})},
         std::nullopt,
         {{Ending::landed, 1, success, success, 2}},
         {},
         true,
         2},
        {"back at a frame held by a client that takes no part in pings: the quiet spell still",
         {heldBefore({{{1, asked}}, {1}, std::nullopt, true, asked, false})},
         std::nullopt,
         {{Ending::landed, 1, success, success, 101}},
         {},
         true,
         2},
        {"a client that puts its window back after the quiet spell: the write ends before",
         {{{{1, asked}, {150, before}}, {1, 150}, std::nullopt, true, asked, true, 1}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 101}},
         {},
         true,
         2},
        {"a change a look finds without a notification: the client is asked again",
         {{{{1, asked}, {4, sizeBack}}, {1}, std::nullopt, true, asked, true, 1}},
         std::nullopt,
         {{Ending::changed, 1, success, success, 23, true}},
         {},
         true,
         2},
        // A question asked after each answer, none replacing another on its way: while the
        // answers of many clients trickle in, each write ends after its own.
        {"clients answering one after another: each waits for the question after its answer",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 1},
          {{{1, asked}}, {1}, std::nullopt, true, asked, true, 3},
          {{{1, asked}}, {1}, std::nullopt, true, asked, true, 5}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 5},
          {Ending::landed, 1, success, success, 7},
          {Ending::landed, 1, success, success, 9}},
         {},
         true,
         3,
         0},
        {"a busy client: its say lasts until it answers",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 150}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 153}},
         {},
         true,
         2},
        {"a client that never answers its ping: the whole say",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 100000}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 251}},
         {},
         true,
         2},
        {"other frame extents while it has its say: it is asked again",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 1, {4}}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 7}},
         {},
         true,
         2,
         0},
        {"a window taken out of the maximized state: its say lasts the relayout time from then",
         {{{{1, asked}}, {1}, std::nullopt, true, asked, true, 1, {}, 0}},
         std::nullopt,
         {{Ending::landed, 1, success, success, 150}},
         {},
         true,
         2},
        {"settled elsewhere: the client's say follows the window manager's quiet period",
         {{{{10, elsewhere}}, {10}}},
         std::nullopt,
         {{Ending::settled, 70, success, success, 90}},
         {},
         false,
         std::nullopt,
         0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Player run;
        std::vector<StateAt> pending = row.states;
        run.play(row, [&](int t) {
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->at <= t) {
                    EXPECT_EQ(int(run.tracker.state(run.ids[it->window])), int(it->state))
                        << "window " << it->window << " at " << t << " ms";
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        });
        expectAnswers(run, row);
    }
}

TEST(FrameWriteTracker, TheTimingComesFromOnePlace)
{
    Player run;
    run.timing.look = milliseconds(5);
    run.timing.unaskedCatchUp = milliseconds(7);
    run.timing.clientQuiet = milliseconds(0);
    run.play({"", {{{{3, asked}}, {}}}, std::nullopt, {}});
    ASSERT_EQ(run.answers.size(), 1u);
    EXPECT_EQ(run.windowManagerAnswered.at(0), 5);
    // The client's say too: a window manager that answers no question has its while after the
    // ping's answer to carry out what the client asked.
    EXPECT_EQ(run.answers[0].second, 12);
}

TEST(FrameWriteTracker, SaysHowEachWriteEnded)
{
    Player run;
    run.timing.clientQuiet = milliseconds(0);
    run.play({"", {{{{10, elsewhere}}, {10}}}, std::nullopt, {}});
    EXPECT_EQ(run.tracker.describe(run.ids[0]),
              QStringLiteral("frame write to window 0x400000, turn 0: settled elsewhere after "
                             "90 ms, the window manager's answer after 70 ms (asked 700,200 "
                             "640×480, stands at 650,180 600×450)"));
}

} // namespace
} // namespace ostrel::x11
