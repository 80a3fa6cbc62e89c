#pragma once

#include "system/AXError.h"
#include "system/AXValue.h"
#include "system/AccessibilityElements.h"
#include "system/Clock.h"
#include "system/x11/FrameWriteTracker.h"
#include "system/x11/X11Desktop.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace ostrel::x11 {

// One request for a window's visible frame: its top left, its size, or both, in global points.
struct FrameRequest {
    std::optional<AXPoint> position;
    std::optional<AXSize> size;
};

// How a request ended, for each part of it; a part that was not asked is `success`.
struct FrameRequestResult {
    AXError position = AXError::success;
    AXError size = AXError::success;
};

class PendingFrameWrite;
class CatchUpProbe;

// Asks the window manager to move and resize client windows and waits until it has done so.
//
// A request is _NET_MOVERESIZE_WINDOW with NorthWest gravity (the frame's top left stays put
// when only the size changes) from a pager, so the window manager obeys it as a user action; a
// window manager without it gets a configure request. A maximized window is un-maximized first
// (it would ignore the request), and the request waits until the window manager has given the
// window its own frame back and, for a client that draws its own decoration, until the client
// has declared the shadow of its restored window: the request is planned with the frame
// extents the window has then.
//
// A request has its answer once the window manager has answered it and the client has had its
// say: an application may take the change back (ask for its old size again, move back) or
// declare other frame extents, and the answer tells where the window stands after that, so that
// the read-back judges the frame a person sees. A client that takes part in _NET_WM_PING is
// pinged, and its say is over once it has answered and the window manager has carried out what
// it asked before that; one that takes no part is given a while (`FrameWriteTiming`).
//
// Each part of a request is `success` once the window manager has applied it or changed it at
// least (the read-back tells how close it came; so too when the client changed it afterwards),
// `notEnoughPrecision` when it left that part as it was, and `illegalArgument` when its values
// cannot be sent (the other part still goes). The whole request is `invalidUIElement` when the
// window is gone, `windowManagerSilent` when the window manager never got to it (stopped or
// hung), `cannotComplete` when the server does not answer in time, and `apiDisabled` without a
// usable window manager.
//
// When a request has its answer is the tracker's call (FrameWriteTracker): the writer's loop
// feeds it the window manager's notifications, the clients' answers to pings and the geometry
// it asks for, pings the clients it names, and waits until it is due to look again. Several
// windows' requests are answered together: window managers answer them in the order they come,
// so waiting for many costs about as long as waiting for the last, and the clients' says
// overlap. Thread-safe; one wait at a time.
class X11FrameWriter {
public:
    X11FrameWriter(X11Desktop &desktop, Clock &clock);
    ~X11FrameWriter();
    X11FrameWriter(const X11FrameWriter &) = delete;
    X11FrameWriter &operator=(const X11FrameWriter &) = delete;

    // The one place of the writer's waits, for tests to change before they write.
    FrameWriteTiming &timing() { return timing_; }

    // One request, waited for; `patience` is how long the window manager has for it.
    FrameRequestResult write(xcb_window_t window, const FrameRequest &request,
                             Clock::Duration patience);
    // The same in two halves: `begin` makes the request (a maximized window is un-maximized
    // first, and that is waited for) and answers at once only when nothing needs to wait; the
    // request leaves with the next `await`, so the requests begun before it reach the window
    // manager together, as one burst it handles at once;
    // `await` waits until at least `count` of the writes given (all, when there are fewer) have
    // their answer. A count of 0 takes what has come in without waiting.
    std::shared_ptr<AXPendingFrameWrite> begin(xcb_window_t window, const FrameRequest &request,
                                               Clock::Duration patience);
    void await(const QList<std::shared_ptr<AXPendingFrameWrite>> &writes, qsizetype count);

    // Waits until nothing has happened to any of the windows for `quiet` (no notification of
    // theirs, no property of theirs changed, none destroyed, and no look at where they stand
    // finds them moved), or until `limit` has passed; then forgets what the desktop knows of
    // them, so that the next read sees them as they stand.
    void awaitQuiet(const QList<xcb_window_t> &windows, Clock::Duration quiet,
                    Clock::Duration limit);

private:
    void send(PendingFrameWrite &write, Clock::Duration patience);
    // A _NET_WM_PING to the write's client (not flushed), and whether its answer came.
    void ping(PendingFrameWrite &write);
    bool tookPong(PendingFrameWrite &write);
    void dropPing(PendingFrameWrite &write);
    // Hands the tracker what the window manager did since last time, reads what it asks for,
    // and gives the writes that now have their answer their result. Called with `mutex_` held.
    void takeAnswers();
    // Its steps, in their order.
    void takeProbeAnswers();
    void takeWindowChanges();
    void readAskedFrames(X11Connection &connection);
    void pingWhereDue(X11Connection &connection);
    void answerSettledWrites();
    // Gives the writes this wait answered (not `answeredBefore` it) where their windows stand.
    void carryFrames(const QList<std::shared_ptr<AXPendingFrameWrite>> &writes,
                     const QList<bool> &answeredBefore);

    X11Desktop &desktop_;
    Clock &clock_;
    FrameWriteTiming timing_;
    std::mutex mutex_;
    // Rung by everything a wait may be waiting for: a notification of a window waited for, the
    // answer to a question, the answer to a ping. Only ever grows, so a wait that began with
    // one count ends once any of them came, also one that came before the wait began.
    std::atomic<long> happenings_{0};
    FrameWriteTracker tracker_;
    // The writes on their way, by the tracker's id; a write whose owner dropped it is forgotten.
    QHash<FrameWriteTracker::Id, std::weak_ptr<PendingFrameWrite>> live_;
    // Questions sent after the writes, by the tracker's number, oldest first: an answer says the
    // window manager has got to the writes before it. A newer one does not replace those on
    // their way, whose answers may come first.
    std::deque<std::pair<quint64, std::unique_ptr<CatchUpProbe>>> probes_;
    // The pings on their way (token → window) and those answered. Answers arrive with events,
    // which any thread may be pumping.
    int pongSubscription_ = 0;
    std::mutex pongMutex_;
    QHash<quint32, xcb_window_t> pingsOut_;
    QSet<quint32> pongs_;
    quint32 pings_ = 0;
    // Requests made since they last left for the server.
    int unsent_ = 0;
    // Where each window written stood (its client) before the last request sent to it: a
    // request back there finds a frame the client held (`FrameWriteTracker::Client::heldBefore`).
    QHash<xcb_window_t, RectD> standingBefore_;
};

} // namespace ostrel::x11
