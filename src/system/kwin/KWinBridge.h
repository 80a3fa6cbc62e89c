#pragma once

#include "system/kwin/KWinAccessTexts.h"
#include "system/kwin/OutputDevice.h"
#include "system/wayland/CompositorBridge.h"
#include "system/wayland/CompositorProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QDBusServiceWatcher;

namespace ostrel::kwin {

class BridgeReceiver;
class KdeOutputDevices;

// The bridge into KWin: a script the program ships, loaded over org.kde.kwin.Scripting, that
// reports KWin's windows and screens to a D-Bus object of this program and moves windows when
// asked. A script cannot be called, so it asks for work: its Poll is answered once a command is
// waiting (or after a while with none, so that the call never times out). The object answers
// on a thread of its own, so a caller waiting for a move never stands in the way of the answer.
//
// The object is on the session bus, where any program may call it: it takes a call only from
// KWin's own connection (the one that owns org.kde.KWin, followed when KWin restarts) that
// names the current generation, a random 128-bit text written into the script at each load.
// The name counts as KWin's only while its owner is the compositor the program's windows live
// on (`CompositorProcess`): one that another program took while KWin was gone is never called
// (no script is loaded there) and its calls are not taken, with one warning, until KWin's own
// connection holds it again.
// Anything else is answered with an error, changes nothing and leaves a debug line; a report
// that is not what the script sends, or beyond `ReportBounds`, is refused whole.
//
// The script is loaded by `start()`, again whenever KWin comes back on the bus, and unloaded
// when the bridge goes. Each load is a new generation: what the earlier one reported is dropped
// and the bridge is unavailable until the new one has reported. A script that another program
// unloads is missed within `loadedCheck` (KWin is asked whether it still runs it), and one that
// stops asking for work within `silence`; either leaves the bridge unavailable, and asking the
// bridge whether it is available then loads the script again, at most every `reloadSpacing`.
class KWinBridge : public wayland::CompositorBridge {
    Q_OBJECT

public:
    struct Options {
        // How long a moved frame that stopped elsewhere than asked must stay still before its
        // move is answered.
        std::chrono::milliseconds quiet{50};
        // How long an X client's frame must stay at the target before its move is answered: KWin
        // sets it at once, and the client may still put its own size back. Not for a move back
        // where the window stood before the last move asked of it: the client held that frame.
        std::chrono::milliseconds hold{30};
        // The name KWin keeps the script under; one bridge per name.
        QString scriptName = QStringLiteral("ostrel-bridge");
        // How long `start()` waits for the script's first report.
        std::chrono::milliseconds startTimeout{3000};
        // Reads KWin's output devices over a Wayland connection of the bridge's own, for the
        // outputs' names, scales and monitors, which KWin 5.27's scripts do not give.
        bool readOutputDevices = true;
        // The compositor's Wayland socket for that, and to know KWin's process by;
        // WAYLAND_DISPLAY's when empty.
        QString waylandSocket;
        // How long the script's asking for work is left unanswered when there is none, well
        // within D-Bus's own 25 s: an unanswered call would end the script's asking.
        std::chrono::milliseconds pollPatience{8000};
        // How long a loaded script may go without asking for work before it counts as gone:
        // longer than a KWin that is busy for a while (many windows redrawn on a loaded
        // machine) keeps it from asking.
        std::chrono::milliseconds silence{15000};
        // The least time between two loads that an unavailable bridge makes when asked.
        std::chrono::milliseconds reloadSpacing{2000};
        // How often KWin is asked whether it still runs the script: another program may have
        // unloaded it, which nothing announces.
        std::chrono::milliseconds loadedCheck{250};
        // How long a move begun is held back, when nobody awaits it, for others begun after it:
        // each one begun holds them all this long again. A restore awaits its moves once it has
        // begun them all, which sends them at once.
        std::chrono::milliseconds holdMoves{25};
        // Makes each load's generation; 128 random bits as text when empty (tests give one they
        // know, to speak as the script).
        std::function<QString()> generation;
    };

    KWinBridge(QDBusConnection sessionBus, Options options);
    explicit KWinBridge(QDBusConnection sessionBus)
        : KWinBridge(std::move(sessionBus), Options())
    {
    }
    ~KWinBridge() override;

    // Loads the script and waits for its first report (at most the start timeout). False when
    // KWin is not on the bus or the script did not answer; it is loaded again when KWin comes.
    bool start();
    // Unloads the script; the bridge is unavailable from then on.
    void stop();

    // Tells the bridge that the output devices changed.
    void outputDevicesChanged();

    bool isAvailable() override;
    AccessTexts accessTexts() override { return scriptAccessTexts(); }
    std::shared_ptr<const wayland::BridgeSnapshot> snapshot(wayland::Deadline deadline) override;
    // A move is held back (`holdMoves` after the last one begun), so that the moves of a
    // restore, begun one after another, reach the script in one answer; awaiting it sends it at
    // once.
    std::shared_ptr<wayland::BridgeMove> beginMove(const QString &windowId, const RectD &frame,
                                                   Clock::Duration patience) override;
    void sendMoves() override;

    // Sets every frame in one go and returns once KWin has set them, without waiting for any
    // window to take its frame: what a restore cannot do faster. False when not answered in
    // time. Only the road benchmark uses this (its floor, through a bridge of its own); the
    // program never does.
    bool setFramesAtOnce(const QList<std::pair<QString, RectD>> &frames,
                         wayland::Deadline deadline);

    // What the receiver hands over, on its thread.
    void received(const QDBusMessage &message);

private:
    void load();
    // The owner of org.kde.KWin when it is the compositor's connection; empty (with a warning,
    // once for each other owner) when it is not, or when nobody holds the name.
    QString believedOwner();
    void unload();
    void connectOutputDevices();
    void setAvailable(bool available);
    // Forgets what the script reported; called with `mutex_` held.
    void dropViewLocked();
    // Answers a call that is not taken, and says why in the log.
    void refuse(const QDBusMessage &message, const QString &why);
    // Asks KWin whether it still runs the script, on the receiver's thread.
    void checkLoaded();
    // Answers a waiting Poll with the queued commands; called with `mutex_` held.
    void flushLocked();
    // On the receiver's thread: sends the moves held back once none was begun for `holdMoves`.
    void holdElapsed();
    void heartbeat();
    // Queues a load on the main thread (the bridge's own, like the reload after KWin comes back)
    // when the script is not loaded and a load is due; a KWin that hangs holds it up to the
    // calls' timeouts.
    void reloadIfDue();
    void rebuildLocked(bool structural, bool outputs);
    // Each takes one report of the current generation; false, with `why` said, when it is not
    // what the script sends (then nothing of it is taken).
    bool handleAll(const QJsonValue &data, QString &why);
    bool handleWindows(const QJsonValue &data, QString &why);
    bool handleRemoved(const QJsonValue &data, QString &why);
    bool handleScreens(const QJsonValue &data, QString &why);
    bool handleMoved(const QJsonValue &data, QString &why);
    bool handleDone(const QJsonValue &data, QString &why);

    QDBusConnection bus_;
    Options options_;
    QString path_;
    QString plugin_;
    std::unique_ptr<QTemporaryDir> folder_;
    QThread thread_;
    BridgeReceiver *receiver_ = nullptr; // lives on `thread_`
    QDBusServiceWatcher *watcher_ = nullptr;
    const wayland::CompositorProcess compositor_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // The unique name of KWin's connection, the only one called and whose calls are taken;
    // empty while KWin is not on the bus, or another program holds its name.
    QString kwinOwner_;
    // The owner of KWin's name last warned of as another program's.
    QString squatter_;
    // The current load's generation (empty before the first), and how many loads there were.
    QString generation_;
    quint64 loads_ = 0;
    bool loaded_ = false;
    // A question whether the script still runs is on its way.
    bool checking_ = false;
    std::chrono::steady_clock::time_point lastCheck_;
    bool answered_ = false; // the current generation's first report came
    QHash<QString, wayland::BridgeWindow> windows_;
    QHash<QString, int> stacking_;
    // The outputs as the script reported them, before the output devices complete them.
    QList<wayland::BridgeOutput> screensReported_;
    QList<wayland::BridgeOutput> outputs_;
    quint64 revision_ = 1;
    std::shared_ptr<const wayland::BridgeSnapshot> snapshot_;
    QList<QJsonObject> commands_;
    std::optional<QDBusMessage> poll_;
    std::chrono::steady_clock::time_point pollSince_;
    // Since when the loaded script has had no Poll waiting here (its load, or the last answer).
    std::chrono::steady_clock::time_point unpolledSince_;
    // Between `start()` and `stop()`: only then is the script loaded again when asked.
    bool wanted_ = false;
    bool reloadQueued_ = false;
    // A send of the moves held back is on its way to the receiver's thread.
    bool sendPosted_ = false;
    std::chrono::steady_clock::time_point lastMoveBegun_;
    std::chrono::steady_clock::time_point lastLoad_;
    int nextSeq_ = 1;
    QHash<int, std::shared_ptr<wayland::BridgeMove>> moves_;
    QHash<int, bool> framesDone_;
    // Where each window moved stood before the last move asked of it: a move back there (an
    // undo's) asks for a frame the client held, which it does not put back, so an X client's
    // move is answered without the hold.
    QHash<QString, RectD> standingBefore_;
    // Last: its thread calls into the bridge, so it goes first.
    std::unique_ptr<KdeOutputDevices> devices_;
};

} // namespace ostrel::kwin
