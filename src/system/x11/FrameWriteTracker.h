#pragma once

#include "model/RectD.h"
#include "system/AXError.h"
#include "system/Clock.h"

#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ostrel::x11 {

// How long the frame writer waits for what. One value for the whole backend (the writer's
// `timing()`), which tests change to drive a window manager of their own or a virtual clock.
struct FrameWriteTiming {
    // A window that a write leaves without a word is looked at this often. Some window managers
    // tell a moved window late, or only once another request comes along. Looking more often
    // let a write land while fluxbox was still part-way through it.
    Clock::Duration look = std::chrono::milliseconds(20);
    // A window manager that puts the window elsewhere than asked may still be at it after its
    // first notification (a move, then a resize): the wait ends this long after that
    // notification.
    Clock::Duration quiet = std::chrono::milliseconds(60);
    // Without any notification the wait ends this long before the deadline, so the final read
    // still fits in it.
    Clock::Duration readBackReserve = std::chrono::milliseconds(50);
    // A window manager works through the requests in the order they come, so a request's
    // timeout runs from its turn: each request on its way ahead of it counts this long. A
    // compositing window manager that is busy takes about 5 ms a window (metacity, 100
    // windows), and one that answers a whole burst at the end gives no other sign of how far
    // it has come.
    Clock::Duration turn = std::chrono::milliseconds(5);
    // After the maximized state is gone, how long the window manager gets to give the window its
    // own frame back when it cannot be asked whether it is done.
    Clock::Duration restoredFrame = std::chrono::milliseconds(150);
    // How much longer than its deadline a request waits while a window manager that answers
    // questions has not answered the one asked after it: it is still working through the
    // requests before, and this one's turn may not have come. Muffin under load answered a
    // burst of 100 moves only at its end, after more than 800 ms.
    Clock::Duration stillWorking = std::chrono::milliseconds(1200);
    // Once the window manager has answered, the client has its say: it may take the change back
    // (ask for its old size again, move back) or declare other frame extents. A client that
    // takes part in _NET_WM_PING has handled everything sent to it before it answers a ping, and
    // the window manager has carried out what it asked meanwhile once it answers a question asked
    // after that: only then may the say end. An answer alone does not end it, though: a client
    // may put its window back on a timer of its own (GTK a frame or more later), so the say ends
    // on a change the client made, or once the window has had no word for `clientQuiet` (not
    // for a window put back at a frame its client held before: `Client::heldBefore`). A
    // client that takes no part in pings gives no sign at all: quiet alone ends its say. Nothing
    // makes it last longer than this from the window manager's answer (a client that never
    // answers, one that keeps changing its window).
    Clock::Duration clientSay = std::chrono::milliseconds(250);
    Clock::Duration clientQuiet = std::chrono::milliseconds(100);
    // A client lays itself out again a frame or more after it saw its maximized state go (GTK 4
    // asks for the size it had before, Chromium declares its shadow again), not when it handles
    // the state's notification: the say of a window the write took out of that state lasts at
    // least this long from then, its ping answered or not.
    Clock::Duration relayout = std::chrono::milliseconds(150);
    // A window manager that answers no question (fluxbox) cannot tell when it has carried out
    // what the client asked before it answered its ping: it is given this long from then, which
    // is plenty for a window manager that is not starved of time.
    Clock::Duration unaskedCatchUp = std::chrono::milliseconds(20);
};

// Decides, for the frame writes on their way to the window manager, when each one has its answer,
// from what the writer tells it: a configure notification of a window, its destruction, the
// window manager's answer to a question asked after the writes (it got past them), and where a
// window stands when read. It reads nothing itself and keeps its own time only through the
// clock, so its rules hold without an X server (the writer's loop just feeds it).
//
// One state per write:
// - queued: the request is out, behind requests of this wait that the window manager has said
//   nothing about yet; its timeout waits for its turn.
// - sent: nothing heard of this window, but the requests ahead of it have been heard of or
//   answered, or the window manager showed it got past this one.
// - heard: the window manager notified the window, which is not where asked yet: it moved by
//   half of the request at most, or not at all.
// - settling: the window manager changed the window in another way; its answer comes after a
//   quiet period without further word, where the window then stands.
// - clientTurn: the window manager has answered (the window stands where asked, or settled
//   elsewhere); its client has its say (see `FrameWriteTiming::clientSay`), and the write ends
//   where the window stands after it. Every word of the window meanwhile (a configure, its frame
//   extents or state) asks the client again whether it is done.
// - answered: the write has its answer.
// The client's say overlaps the other writes' waits, so a pass pays for the last one alone, and
// with a client that answers pings it ends after one answer of the client and one of the window
// manager instead of after a fixed time.
// Not thread-safe: its one owner feeds it.
class FrameWriteTracker {
public:
    using Id = quint64;
    enum class State { queued, sent, heard, settling, clientTurn, answered };
    // Why a write ended.
    enum class Ending {
        landed,     // the window stands where it was asked to go
        settled,    // the window manager changed the window, then kept quiet elsewhere
        changed,    // its client changed the window after the window manager's answer
        timedOut,   // the window manager was at it, but no answer came in time
        unanswered, // the window manager never got to the request: it is stopped or hung
        unreadable, // the window could not be read in time at the end
        gone,       // the window is gone
    };
    // A window's client rectangle as read (root coordinates), or why it could not be.
    struct Geometry {
        enum class Status { ok, gone, timedOut } status = Status::timedOut;
        RectD client;
    };
    struct Answer {
        Ending ending = Ending::timedOut;
        std::optional<RectD> client; // where the window stood at the end, when read
        AXError position = AXError::success;
        AXError size = AXError::success;
        // The window stood where asked, and its client changed it since.
        bool takenBack = false;
        // The window stood where asked once the window manager answered (its client may change
        // it still, later than this write waits).
        bool landed = false;
    };

    // What the client of the window may still do once the window manager has answered.
    struct Client {
        // It takes part in _NET_WM_PING.
        bool answersPing = false;
        // When the write took the window out of the maximized state, if it did.
        std::optional<Clock::TimePoint> unmaximizedAt;
        // The write puts the window back where it stood before the last write to it, which its
        // client kept through that write's say: a frame the client has held is no frame it puts
        // back, so once it has handled the change (its answer to a ping sent after the window
        // manager's) its say is over, without a quiet spell and without waiting for the window
        // manager to get through the other windows' requests. An undo's writes are such; a
        // client that takes no part in pings still has its quiet spell.
        bool heldBefore = false;
    };

    FrameWriteTracker(Clock &clock, const FrameWriteTiming &timing);

    // A request that has just gone out: the window, its client before it and once applied,
    // how long the window manager has for it from its turn, and whether the window's size hints
    // allow the size asked (asked only when first needed: a window of a fixed size, or one
    // that grows in steps the size misses, is given another size by any window manager, so a
    // move that keeps the old size may then be the whole answer).
    Id sent(quint32 window, const RectD &before, const RectD &expected, Clock::Duration patience,
            std::function<bool()> sizeAllowed, Client client);

    // What the window manager, or the client, did.
    void configureSeen(Id id);
    // A notification told of the window where the request asked for it: the window manager
    // answered, whatever a read finds by now (its client may have taken the change back already).
    void toldWhereAsked(Id id);
    // A notification told of the window at the size asked for (not where it stands): a read that
    // finds it at its old size again finds its client's change, not a window manager that left
    // the size alone.
    void toldSizeAsked(Id id);
    void destroyed(Id id);
    // Something besides where the client stands changed the frame a person sees: the window
    // manager's frame extents, the client's shadow, the window's state.
    void frameChanged(Id id);
    // The clients to ping now; the writer pings each at once. Each is pinged once per turn, and
    // only the answer to that ping counts.
    std::vector<Id> toPing();
    void pongSeen(Id id);
    // A question was asked after every write sent so far (its number, counted from 1, is
    // returned); the window manager answered one, so it has handled every request sent before
    // that question, and every question asked before it. A window manager that has answered
    // one is known to answer them: while it has not answered one asked after a request, the
    // request's turn may not have come, and its deadline waits (up to `stillWorking`). Several
    // may be on their way at once.
    quint64 probeSent();
    void probeAnswered(quint64 probe);

    // The windows to read now, each answered with `geometryRead` before the next call.
    std::vector<Id> toRead();
    void geometryRead(Id id, const Geometry &geometry);

    // Whether a question asked now would tell of writes that no answered question covers.
    bool wantsProbe() const;
    // When the next look, or the end of a wait, is due; the writer waits for events until then.
    Clock::TimePoint wakeAt() const;

    State state(Id id) const;
    // Until when the window manager has for the write now (reads about it are bounded by it).
    Clock::TimePoint deadline(Id id) const;
    std::optional<Answer> answer(Id id) const;
    // The write is no longer waited for (answered, or given up by its owner).
    void forget(Id id);
    bool waiting() const;

    // The write's debug line once it has its answer: the window, its turn (the writes on their
    // way ahead of it when it went out), how long it waited and why it ended.
    QString describe(Id id) const;

private:
    enum class Read { look, notified, last };
    // Where the client's say stands: the client is to be pinged, its answer is awaited, then the
    // window manager is to be done with what the client asked before it answered. A client that
    // takes no part in pings is silent: only time ends its say.
    enum class Say { ping, pong, catchUp, done, silent };
    struct Write {
        Id id = 0;
        quint32 window = 0;
        RectD before;
        RectD expected;
        Clock::TimePoint sentAt;
        Clock::Duration patience{};
        Clock::TimePoint deadline;
        // When the wait ends with a last read: shortly after a notification that changed the
        // window elsewhere, else shortly before the deadline.
        Clock::TimePoint settle;
        int turn = 0;
        State state = State::queued;
        bool heard = false;
        bool configurePending = false;
        bool destroyed = false;
        std::function<bool()> sizeAllowed;
        std::optional<bool> sizeReachable;
        std::optional<Read> pendingRead;
        std::optional<Answer> answer;
        Clock::TimePoint answeredAt;
        // The client's say.
        Client client;
        Say say = Say::ping;
        // The window manager has caught up once a question asked after `sayMark` questions is
        // answered; one that answers none is given `unaskedCatchUp` from `sayFrom`.
        quint64 sayMark = 0;
        Clock::TimePoint sayFrom;
        Clock::TimePoint sayEarliest;
        Clock::TimePoint sayEnds;
        // The last word of the window in its client's turn (the window manager's answer, a
        // notification, a frame change, a change a look found): quiet counts from here.
        Clock::TimePoint lastWord;
        Ending windowManagerEnding = Ending::landed;
        Clock::TimePoint windowManagerAnsweredAt;
        RectD standing; // where the client stood when last read in its turn
        bool changedByClient = false;
        bool clientHadSay = false;
        bool sizeToldAsAsked = false;
    };

    void heardFrom(Write &write);
    void putOff(Write &write, Clock::TimePoint turn);
    // The window manager's answer: the client's say begins.
    void hearClient(Write &write, Ending ending, const RectD &client);
    void restartSay(Write &write);
    void clientTurnRead(Id id, Write &write, Read read, const Geometry &geometry);
    void advanceSay(Write &write, Clock::TimePoint now);
    // When the client's say may end as things stand: once it has handled what came before, on a
    // change it made or after a quiet spell; never while it has not.
    std::optional<Clock::TimePoint> sayOverAt(const Write &write) const;
    bool windowManagerDone(const Write &write, Clock::TimePoint now) const;
    bool wantsProbeFor(const Write &write) const;
    void finish(Id id, Write &write, Ending ending, const std::optional<RectD> &client);
    void updateQueue();
    bool halfWay(Write &write, const RectD &now);

    Clock &clock_;
    const FrameWriteTiming &timing_;
    QHash<Id, Write> writes_;
    std::vector<Id> order_; // in the order they were sent
    Id next_ = 1;
    Clock::TimePoint lookedAt_;
    // The latest request (by id, in the order sent) the window manager is known to have got
    // to: a write sent before it that was not notified has been handled all the same, so it is
    // looked at then instead of at the next regular look.
    Id reached_ = 0;
    Id lookedThrough_ = 0;
    // The questions on their way: for each, the last request sent before it.
    std::map<quint64, Id> probesOut_;
    // The last request sent before the latest question on its way, if one is.
    std::optional<Id> probeCovers() const;
    bool answersQuestions_ = false;
    // Questions asked so far, and the latest one answered (each answer tells of every one asked
    // before it).
    quint64 probesSent_ = 0;
    quint64 probeAnswered_ = 0;
    // Whether the window manager is known to be still at the requests up to this one.
    bool stillAtIt(Id id, const Write &write, Clock::TimePoint now) const;
};

} // namespace ostrel::x11
