#pragma once

#include "system/gnome/ExtensionAdmission.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/CompositorProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QJsonDocument>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace ostrel::gnome {

class GnomeReceiver;

// The bridge into GNOME Shell: the extension the program ships (src/system/gnome/extension),
// which the Shell runs and which answers copies of Ostrel alone over the session bus. What the
// Shell shows is read when the extension says it changed (windows coming, going, restacked,
// renamed; monitors and work areas) and kept; frames arrive as the Shell moves them. Monitors
// come from Mutter's DisplayConfig (connectors, modes, scale, primary) joined with the
// extension's work areas.
//
// Only GNOME Shell is believed: the bridge speaks to the extension's name only while the
// connection that owns it is the one that owns org.gnome.Shell and is the compositor the
// program's windows live on (`CompositorProcess`), and then to that connection by its unique
// name, and takes signals from that connection alone. Any other owner of the names (one that
// took both while the Shell was gone, too) is a squatter: it is never called, its signals change
// nothing, and access reads as missing until the Shell's own extension answers. Each time the
// extension is turned on it is a new generation: what an earlier one reported is dropped and
// everything read again. A report past `ReportBounds`, or of another kind than the extension
// writes, is refused with a warning, and the view kept.
//
// The extension's signals and answers are taken on a thread of the bridge's own, so a caller
// waiting for a move or a report never stands in the way of the answer. Reports carry the
// extension's sequence number: of two reports of a frame the newer one counts, in whatever order
// they arrive.
class GnomeBridge : public wayland::CompositorBridge {
    Q_OBJECT

public:
    // Where the extension stands, as far as the bus tells.
    enum class Reach {
        // It answers this program.
        answering,
        // Nobody owns its name: not installed, turned off, or not loaded in this login.
        absent,
        // It does not let this program in.
        refused,
        // It speaks another version of the interface (loaded before an upgrade of the program).
        outdated,
        // Another program than GNOME Shell holds its name: never believed.
        squatted,
    };

    // Reads that the extension's word of a change starts are this far apart at least; a read
    // that something waits for goes at once.
    static constexpr std::chrono::milliseconds readSpacing{50};
    // How long a move begun and not awaited is held back for others.
    static constexpr std::chrono::milliseconds defaultHoldMoves{25};

    // `waylandSocket` is the Shell's Wayland socket, which tells the Shell's process
    // (WAYLAND_DISPLAY's when empty).
    explicit GnomeBridge(QDBusConnection sessionBus, const QString &waylandSocket = {},
                         std::chrono::milliseconds holdMoves = defaultHoldMoves);
    ~GnomeBridge() override;

    // Greets the extension and reads what the Shell shows, waiting at most `timeout`. False
    // while it does not answer; it is greeted again whenever it comes on the bus.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(3));
    Reach reach() const { return reach_.load(); }

    bool isAvailable() override { return available_.load(); }
    // The words `setAccessTexts` gives, which look at what keeps the extension away; without
    // them, what a missing extension asks.
    AccessTexts accessTexts() override;
    // Set once, before anything asks; called on the main thread.
    void setAccessTexts(std::function<AccessTexts()> texts) { accessTexts_ = std::move(texts); }
    std::shared_ptr<const wayland::BridgeSnapshot> snapshot(wayland::Deadline deadline) override;
    // A move is held back until it is awaited (`sendMoves`), so that the moves of a restore reach
    // the Shell in one call; one that nobody awaits goes out after the bridge's `holdMoves`.
    std::shared_ptr<wayland::BridgeMove> beginMove(const QString &windowId, const RectD &frame,
                                                   Clock::Duration patience) override;
    void sendMoves() override;
    std::optional<quint32> pressedButtons() override;

    // Sets every frame in one call and returns once the Shell has set them, without waiting for
    // any client to draw: what a restore cannot do faster. False when not answered in time.
    bool setFramesAtOnce(const QList<std::pair<QString, RectD>> &frames,
                         wayland::Deadline deadline);

    // The next look at what the Shell shows reads the windows anew. A key press of the Shell's
    // comes the moment the key goes down, while its reports of the moves it made just before
    // may still be on their way (it sends them when it has nothing else to do, and they are
    // taken on the bridge's thread): what the press starts must see those moves. Any thread.
    void readWindowsAgain();

    const QDBusConnection &bus() const { return bus_; }
    // The unique bus name of the GNOME Shell whose extension this bridge speaks to; empty while
    // none is trusted. Any thread.
    QString trustedShell() const;
    // The generation of the extension last greeted; empty before the first. Any thread.
    QString generation() const;

    // What the receiver hands over, on the bridge's thread. `sender` is the connection that sent
    // a signal: anything not from the trusted Shell, or from an earlier generation, is dropped.
    void ownersChanged();
    void windowsChangedReceived(const QString &sender, const QString &generation, quint64 revision);
    void outputsChangedReceived(const QString &sender, const QString &generation);
    void monitorsChangedReceived(const QString &sender);
    void framesReceived(const QString &sender, const QString &generation, quint64 sequence,
                        const QString &json);
    void movedReceived(const QString &sender, const QString &generation, quint64 sequence,
                       const QString &json);
    void flushMoves();
    void moveCallEnded(const QDBusMessage &reply, const QList<quint64> &tokens);
    void readWhatIsStale();

private:
    struct Pending {
        std::shared_ptr<wayland::BridgeMove> move;
        quint64 token = 0;
    };
    // A report's JSON, parsed, when it is within `ReportBounds` and of the shape asked; a
    // warning for any other (written later, on the main thread: see `logLater`).
    enum class Shape { object, list };
    std::optional<QJsonValue> parsedReport(const QString &json, const char *what, Shape shape);
    void refused(const char *what, const QString &why);
    std::optional<std::pair<quint64, wayland::MoveAnswer>> moveAnswerOf(const QJsonValue &value,
                                                                        QString *id);
    // Calls the trusted Shell; an error without one.
    QDBusMessage callShell(const QString &method, const QList<QVariant> &arguments,
                           int timeoutMs) const;
    bool believed(const QString &sender, const QString &generation) const;
    // Says once for each squatter who holds the names in its stead.
    void warnOfSquatter(const QString &squatter, const QString &who);
    // Greets the extension of the trusted Shell (`shell`): lets this program in, learns its
    // generation and reads what it shows.
    void greet(const QString &shell);
    void setAvailable(bool available, Reach reach);
    // Reads the windows (or the outputs) now, on the bridge's thread.
    bool readWindows();
    bool readOutputs();
    // A read of what is stale soon: no sooner than `readSpacing` after the last one.
    void scheduleRead();
    // Forgets what an earlier generation reported, under the mutex.
    void forgetLocked();
    void rebuildLocked(bool structural);
    // Puts a window where a report numbered `sequence` has it, unless a newer report did; true
    // when it moved. Under the mutex.
    bool placeLocked(const QString &id, const RectD &frame, quint64 sequence);
    void answerToken(quint64 token, const wayland::MoveAnswer &answer);

    QDBusConnection bus_;
    const std::chrono::milliseconds holdMoves_;
    const wayland::CompositorProcess compositor_;
    std::function<AccessTexts()> accessTexts_;
    QThread thread_;
    GnomeReceiver *receiver_ = nullptr; // lives on `thread_`

    std::atomic<Reach> reach_{Reach::absent};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // The Shell's unique name while it is trusted, and the generation greeted there.
    QString trusted_;
    QString generation_;
    // The squatter warned of last: each is warned of once.
    QString squatter_;
    // A greeting has been answered (either way) since `greetings_` last changed.
    quint64 greetings_ = 0;
    // Reports that said something changed and have not been read yet.
    bool windowsStale_ = false;
    bool outputsStale_ = false;
    // The revision of the window list last read; a word of a change it already holds starts no
    // read.
    quint64 readRevision_ = 0;
    std::chrono::steady_clock::time_point lastRead_{};
    bool readScheduled_ = false;
    QList<wayland::BridgeWindow> windows_;
    QHash<QString, quint64> frameSequence_;
    QList<wayland::BridgeOutput> outputs_;
    quint64 revision_ = 1;
    std::shared_ptr<const wayland::BridgeSnapshot> snapshot_;
    // Moves begun and not yet sent, and those on their way, by token.
    QList<Pending> queued_;
    QHash<quint64, std::shared_ptr<wayland::BridgeMove>> sent_;
    QHash<QString, quint64> tokenOfWindow_;
    quint64 nextToken_ = 1;
    // A send of the moves held back is on its way to the bridge's thread; the send after the
    // hold is.
    bool flushPosted_ = false;
    bool holdPosted_ = false;
};

} // namespace ostrel::gnome
