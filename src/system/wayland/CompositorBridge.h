#pragma once

#include "model/AccessTexts.h"
#include "model/RectD.h"
#include "system/Clock.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

class QThread;

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace ostrel::wayland {

using Deadline = std::chrono::steady_clock::time_point;

// What the compositor says a window is for. Kinds it does not tell apart are `other`.
enum class BridgeWindowType {
    normal,
    dialog,
    utility,
    toolbar,
    menu,
    dock,
    desktop,
    splash,
    notification,
    other,
};

// One window as the compositor knows it, native or Xwayland alike.
struct BridgeWindow {
    // The compositor's own id, the same for as long as the window lives and never given to
    // another window while this one lives.
    QString id;
    // 0 when the compositor does not know the process (an X client without _NET_WM_PID, on
    // some compositors).
    qint32 pid = 0;
    // An Xwayland window's X window (its client window) where the compositor tells it; 0 for a
    // native window.
    quint32 x11Window = 0;
    // The Wayland app id (KWin's desktopFileName, the Shell's app id without ".desktop"), as
    // the compositor keeps it (letter case included); empty when there is none.
    QString appId;
    // GTK's application id, where the compositor reports it apart from the app id.
    QString gtkApplicationId;
    // WM_CLASS class and instance for Xwayland windows; the compositor's resource class and
    // name for native ones (KWin gives the app id there).
    QString windowClass;
    QString instance;
    QString title;
    BridgeWindowType type = BridgeWindowType::normal;
    // Has a parent window (WM_TRANSIENT_FOR, xdg_toplevel.set_parent).
    bool transient = false;
    bool skipTaskbar = false;
    bool minimized = false;
    bool fullScreen = false;
    bool maximized = false;
    // Shown on the current virtual desktop and activity (or on all of them).
    bool onCurrentDesktop = true;
    double opacity = 1.0;
    // The frame in the compositor's logical coordinates: the server-side title bar included,
    // client-side shadows not.
    RectD frame;

    friend bool operator==(const BridgeWindow &, const BridgeWindow &) = default;
};

// The window kind by the name a compositor side reports (KWin's names and Mutter's alike);
// `other` for any other name.
BridgeWindowType windowTypeNamed(const QString &name);

// One enabled output.
struct BridgeOutput {
    // The connector name ("DP-1", "HDMI-A-2", "Virtual-0").
    QString name;
    // Logical coordinates, as the windows' frames.
    RectD geometry;
    // The geometry less panels and docks, as the compositor places maximized windows.
    RectD workArea;
    double scale = 1.0;
    bool primary = false;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    // The monitor's EDID as the compositor hands it on; empty when it gives none.
    QByteArray edid;

    friend bool operator==(const BridgeOutput &, const BridgeOutput &) = default;
};

// What the compositor shows, as last reported.
struct BridgeSnapshot {
    // Changes whenever anything but where windows stand changes (a window comes or goes, its
    // title, state or stacking changes, an output changes).
    quint64 revision = 0;
    // Back to front.
    QList<BridgeWindow> windows;
    QList<BridgeOutput> outputs;

    const BridgeWindow *find(const QString &id) const
    {
        for (const BridgeWindow &window : windows) {
            if (window.id == id) {
                return &window;
            }
        }
        return nullptr;
    }
};

// One window's frame as the compositor sides take it (several to set at once, or a move): the
// window's id and the frame rounded to whole logical pixels, under "x", "y", "w" and "h".
QJsonObject frameCommand(const QJsonValue &id, const RectD &frame);

// How a move ended.
enum class MoveOutcome {
    // The frame is the target and stayed there.
    reached,
    // The frame stopped changing elsewhere: the client chose another size (size increments, a
    // minimum size), or put its own size back.
    settled,
    // The window closed.
    gone,
    // No answer within the patience the move was begun with.
    timedOut,
    // The compositor would not move this window (a full-screen or fixed one).
    refused,
    // The bridge is not there to ask.
    unavailable,
};

// How a move ended, in the words of the log.
const char *nameOf(MoveOutcome outcome);

struct MoveAnswer {
    MoveOutcome outcome = MoveOutcome::timedOut;
    // Where the frame is now, in the compositor's coordinates; absent when unknown.
    std::optional<RectD> frame;
    friend bool operator==(const MoveAnswer &, const MoveAnswer &) = default;
};

// A move begun and not awaited yet. The bridge fills in the answer once; the waiting is the
// same for every bridge.
class BridgeMove {
public:
    QString windowId;
    RectD target;
    Deadline deadline;

    // Empty until answered.
    std::optional<MoveAnswer> answer() const;

private:
    friend class CompositorBridge;
    std::optional<MoveAnswer> answer_; // under the bridge's answers mutex
};

// What a bridge takes of one report of the compositor's side: a report with more windows or
// outputs, or a message longer than this, is refused whole (with a warning) and the view stays
// as it was, and the memory it took on its way is given back (`giveBackLater`). Far above any
// desktop's count, far below what would hold the program up.
struct ReportBounds {
    static constexpr qsizetype windows = 5000;
    static constexpr qsizetype outputs = 64;
    static constexpr qsizetype bytes = 16 * 1024 * 1024;
};

// The compositor's side of a Wayland backend: a piece of code the program hands the compositor
// (a KWin script, a GNOME Shell extension), which lists the windows and outputs and moves
// windows on the program's behalf. Everything the system layer offers on Wayland is built on
// this and on nothing of the compositor's own.
//
// A bridge must guarantee:
// - It believes the compositor and nobody else: a call or signal that does not come from the
//   connection that owns the compositor's own name on the bus (followed when the compositor
//   restarts), or that names another generation than the current one, changes nothing and
//   leaves one debug line. Everything received is checked for its type and against
//   `ReportBounds` (`BridgeReport` reads it so) before any of it is taken.
// - Each load of the compositor's side (a script loaded again, an extension turned off and on)
//   is a new generation: what an earlier one reported is dropped at once, moves on their way
//   are answered `unavailable`, and the bridge is not available again before the new one has
//   reported what the compositor shows. No snapshot ever mixes generations.
// - `snapshot` answers from what the compositor last reported, never waiting longer than the
//   deadline; it is null only while the bridge is not available. What a move changed is in the
//   next snapshot once the move is answered.
// - Windows come in stacking order, back to front, native and Xwayland ones alike, without the
//   program's own Xwayland windows being told apart in any way; frames and outputs are in the
//   compositor's logical coordinates, which may start anywhere (the backend moves them to the
//   global space whose origin is the primary output's top left). Exactly one output is primary
//   while there is any.
// - `beginMove` returns at once. The compositor un-maximizes the window first, then sets the
//   frame, and the move is answered (`answerMove`) once the frame is the target and stays so
//   for a short while, or has stopped changing elsewhere (the client chose another size, or put
//   its own size back: that is never "reached"; a frame that already stands where the window's
//   own limits let the compositor put it is "settled" at once), or the window has gone, or the
//   move's deadline has passed. Several moves may be on their way together; a later move of the
//   same window answers the earlier one first. A bridge logs each move it sends and each answer.
// - `isAvailable` is true while the compositor side is loaded and answering; one that goes away
//   (unloaded, turned off) is noticed within a second. A change of it, of the windows or of the
//   outputs is signalled on the bridge's thread of events (the main thread in the program) after
//   the new state can be read.
// - Every function may be called from any thread, also concurrently. A thread of the bridge's
//   own never writes to the log itself (`logLater`): it may still run while the process ends.
class CompositorBridge : public QObject {
    Q_OBJECT

public:
    explicit CompositorBridge(QObject *parent = nullptr);
    ~CompositorBridge() override;

    virtual bool isAvailable() = 0;
    // What access is through this bridge and what a person does while it is not available, in
    // the desktop's own words.
    virtual AccessTexts accessTexts() = 0;
    virtual std::shared_ptr<const BridgeSnapshot> snapshot(Deadline deadline) = 0;
    // `patience` is how long the caller waits for the answer at most.
    virtual std::shared_ptr<BridgeMove> beginMove(const QString &windowId, const RectD &frame,
                                                  Clock::Duration patience) = 0;
    // Which mouse buttons are held (bit 0 the primary one); absent where the compositor cannot
    // tell.
    virtual std::optional<quint32> pressedButtons() { return std::nullopt; }

    // Returns once at least `count` of the moves (all of them, when there are fewer) have their
    // answer; a move whose deadline passes gets `timedOut`. A count of 0 waits for none. Moves
    // a bridge holds back (`sendMoves`) go out first.
    void awaitMoves(const QList<std::shared_ptr<BridgeMove>> &moves, qsizetype count);
    // Sends the moves begun and not sent yet. A bridge may hold moves begun one after another
    // back for a moment to send them together; they go out when awaited at the latest.
    virtual void sendMoves() {}

signals:
    void availabilityChanged();
    void windowsChanged();
    void outputsChanged();

protected:
    // A move with its deadline set and no answer.
    std::shared_ptr<BridgeMove> makeMove(const QString &windowId, const RectD &frame,
                                         Clock::Duration patience);
    // Gives the move its answer (only the first counts) and wakes whoever awaits it.
    void answerMove(const std::shared_ptr<BridgeMove> &move, const MoveAnswer &answer);
    // Signals that the windows (or the outputs) changed, from any thread, on the bridge's thread
    // of events: once for all the changes posted before the signal goes.
    void postSignals(bool windows, bool outputs);
    // Sets `available_`, and signals a change of it on the bridge's thread of events.
    void publishAvailability(bool available);
    // After a report was refused: once `context`'s thread has finished what it is doing (and what
    // was read of the report is gone with it), the memory that reading took goes back to the
    // system. A report within the bounds of bytes may still read as a great many small pieces
    // (a list of 100,000 windows), which the heap would otherwise keep.
    void giveBackLater(QObject *context);
    // Answers moves the bridge can no longer see through: `unavailable`.
    void answerUnavailable(const QList<std::shared_ptr<BridgeMove>> &moves);
    // Writes a line of the log on the bridge's thread of events. A thread of the bridge's own may
    // still run while the process ends (the compositor and its Xwayland gone, Qt ends the
    // program with exit()), after the logging machinery has gone; the bridge's thread of events
    // runs no more then, so the line is simply never written.
    void logLater(QtMsgType type, const QLoggingCategory &(*category)(), QString line);
    // Ends the object that takes the compositor side's messages on `thread`, then the thread: the
    // receiver (and the timers it holds) ends in its own thread before that thread does, since a
    // deleteLater posted beside quit() can be left in the queue when the loop ends.
    static void endReceiver(QThread &thread, QObject *receiver);

    std::atomic<bool> available_{false};

private:
    std::atomic<bool> windowsPosted_{false};
    std::atomic<bool> outputsPosted_{false};
    std::atomic<bool> givingBack_{false};
    friend class BridgeMove;
    static std::mutex answersMutex_;
    static std::condition_variable answered_;
};

} // namespace ostrel::wayland
