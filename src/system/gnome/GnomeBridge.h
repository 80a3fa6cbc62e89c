#pragma once

#include "system/wayland/CompositorBridge.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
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

// The program's GNOME Shell extension on the session bus: its names and the version of its
// interface this program speaks.
namespace ShellExtension {
inline const QString service = QStringLiteral("local.ostrel.Shell");
inline const QString path = QStringLiteral("/local/ostrel/Shell");
inline const QString interface = QStringLiteral("local.ostrel.Shell");
inline const QString uuid = QStringLiteral("ostrel@local.ostrel.app");
inline constexpr quint32 interfaceVersion = 1;
} // namespace ShellExtension

// The bridge into GNOME Shell: the extension the program ships (src/system/gnome/extension),
// which the Shell runs and which answers this program alone over the session bus. What the Shell
// shows is read when the extension says it changed (windows coming, going, restacked, renamed;
// monitors and work areas) and kept; frames arrive as the Shell moves them. Monitors come from
// Mutter's DisplayConfig (connectors, modes, scale, primary) joined with the extension's work
// areas.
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
        // It answers another program only (the one its metadata names).
        refused,
        // It speaks another version of the interface (loaded before an upgrade of the program).
        outdated,
    };

    explicit GnomeBridge(QDBusConnection sessionBus);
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
    std::shared_ptr<wayland::BridgeMove> beginMove(const QString &windowId, const RectD &frame,
                                                   Clock::Duration patience) override;
    std::optional<quint32> pressedButtons() override;

    // Sets every frame in one call and returns once the Shell has set them, without waiting for
    // any client to draw: what a restore cannot do faster. False when not answered in time.
    bool setFramesAtOnce(const QList<std::pair<QString, RectD>> &frames,
                         wayland::Deadline deadline);

    const QDBusConnection &bus() const { return bus_; }

    // What the receiver hands over, on the bridge's thread.
    void greet();
    void ownerChanged(const QString &owner);
    void windowsChangedReceived();
    void outputsChangedReceived();
    void framesReceived(quint64 sequence, const QString &json);
    void movedReceived(quint64 sequence, const QString &json);
    void flushMoves();
    void moveCallEnded(const QDBusMessage &reply, const QList<quint64> &tokens);

private:
    struct Pending {
        std::shared_ptr<wayland::BridgeMove> move;
        quint64 token = 0;
    };
    QDBusMessage callShell(const QString &method, const QList<QVariant> &arguments,
                           int timeoutMs) const;
    void setAvailable(bool available, Reach reach);
    // Reads the windows (or the outputs) now, on the bridge's thread.
    bool readWindows();
    bool readOutputs();
    void rebuildLocked(bool structural);
    void answerToken(quint64 token, const wayland::MoveAnswer &answer);

    QDBusConnection bus_;
    std::function<AccessTexts()> accessTexts_;
    QThread thread_;
    GnomeReceiver *receiver_ = nullptr; // lives on `thread_`

    std::atomic<Reach> reach_{Reach::absent};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // A greeting has been answered (either way) since `greetings_` last changed.
    quint64 greetings_ = 0;
    // Reports that said something changed and have not been read yet.
    bool windowsStale_ = false;
    bool outputsStale_ = false;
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
    bool flushPosted_ = false;
};

} // namespace ostrel::gnome
