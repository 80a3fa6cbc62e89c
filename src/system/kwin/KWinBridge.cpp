/*
 * Connects the program to KWin by writing a JavaScript window script to a private temporary file,
 * having KWin load and run it over D-Bus, and serving the script's calls from a virtual D-Bus
 * object on the bridge's own thread. The script long-polls with Poll, whose delayed reply carries
 * the queued commands (moves, frame sets) as a compact JSON array, and reports windows, outputs,
 * move outcomes and finished frame sets through other calls. A call is taken only from the
 * connection believed to be KWin, and only when it names the random generation written into the
 * script's file. State is guarded by mutex_, and each change is published as a new BridgeSnapshot
 * whose revision rises on structural or output changes. A heartbeat ends stale polls, checks that
 * KWin still runs the script and marks the bridge unavailable when the script falls silent, after
 * which isAvailable schedules a spaced reload.
 */
#include "system/kwin/KWinBridge.h"

#include "system/kwin/KWinLog.h"
#include "system/kwin/KdeOutputDevices.h"
#include "system/wayland/BridgeReport.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::kwin {

using namespace wayland;

namespace {

// BridgeReceiver passes on only messages of bridgeInterface; the other two names are used for
// calling KWin itself.
const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString bridgeInterface = QStringLiteral("org.ostrel.KWinBridge");
// How long a call to KWin itself may take.
constexpr int kwinCallMs = 3000;
// The longest text of a window the script reports (a title, an id, a class).
constexpr qsizetype textLimit = 4096;

// A new generation: 128 random bits as text, which no other program can guess.
QString newGeneration()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString text;
    for (const quint32 word : words) {
        // Each 32-bit word becomes eight hex digits with leading zeros, so the text is always 32
        // characters; a word 0x1a becomes "0000001a".
        text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return text;
}

// Every field is read through r, and ok() is checked once at the end; on any problem the reason
// goes into why, nothing is returned, and the caller refuses the whole report.
std::optional<BridgeWindow> windowOf(const QJsonValue &value, QString &why)
{
    BridgeReport r(value, QStringLiteral("a window"));
    BridgeWindow w;
    w.id = r.text("id", true, 128);
    // The bounds are the target types' own ranges, so the casts keep the reported value.
    w.pid = qint32(r.integer("pid", 0, std::numeric_limits<qint32>::max()));
    w.x11Window = quint32(r.integer("xid", 0, std::numeric_limits<quint32>::max()));
    w.appId = r.text("app", false, textLimit);
    w.windowClass = r.text("cls", false, textLimit);
    w.instance = r.text("inst", false, textLimit);
    w.title = r.text("title", false, textLimit);
    w.type = windowTypeNamed(r.text("type", false, 32));
    w.transient = r.flag("transient");
    w.skipTaskbar = r.flag("skip");
    w.minimized = r.flag("min");
    w.fullScreen = r.flag("fs");
    w.maximized = r.flag("max");
    w.onCurrentDesktop = r.flag("cur", true);
    w.opacity = r.number("op", 1.0, 1.0);
    w.frame = r.rect("x", "y", "w", "h");
    if (!r.ok()) {
        why = r.problem();
        return std::nullopt;
    }
    return w;
}

// The stacking place of a window in a report.
int stackingOf(const QJsonValue &value)
{
    // The range is int's own, so the cast cannot change the value; callers read the same value
    // through windowOf first.
    BridgeReport r(value);
    return int(r.integer("so", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The script's outputs: KWin 6 lists them in its order, the first being the primary one; KWin
// 5.27's scripts know no names (the output devices give them).
std::optional<QList<BridgeOutput>> outputsOf(const QJsonArray &list, QString &why)
{
    QList<BridgeOutput> outputs;
    for (const QJsonValue &value : list) {
        BridgeReport r(value, QStringLiteral("an output"));
        BridgeOutput output;
        // The index only decides which named output is primary; it is not kept.
        const qint64 index = r.integer("index", 0, ReportBounds::outputs);
        output.name = r.text("name", false, 256);
        output.geometry = r.rect("x", "y", "w", "h");
        output.workArea = r.rect("ax", "ay", "aw", "ah");
        output.scale = r.number("scale", 1.0, 16.0);
        output.pixelWidth = r.integer("pw", 0, 1 << 20);
        output.pixelHeight = r.integer("ph", 0, 1 << 20);
        // Written as a negation so that a NaN scale, for which every comparison is false, fails
        // along with zero and negative ones.
        if (!(output.scale > 0)) {
            r.fail(QStringLiteral("a scale of %1").arg(output.scale));
        }
        if (!r.ok()) {
            why = r.problem();
            return std::nullopt;
        }
        // An unnamed output (KWin 5.27) is never primary here; rebuildLocked takes primary from a
        // matching output device, or else makes the first output primary.
        output.primary = !output.name.isEmpty() && index == 0;
        outputs.append(output);
    }
    return outputs;
}

// An unknown name gives nothing, which makes handleMoved refuse the report.
std::optional<MoveOutcome> outcomeNamed(const QString &text)
{
    static const QHash<QString, MoveOutcome> outcomes{
        {QStringLiteral("reached"), MoveOutcome::reached},
        {QStringLiteral("settled"), MoveOutcome::settled},
        {QStringLiteral("gone"), MoveOutcome::gone},
        {QStringLiteral("timedOut"), MoveOutcome::timedOut},
        {QStringLiteral("refused"), MoveOutcome::refused},
    };
    const auto it = outcomes.constFind(text);
    return it == outcomes.constEnd() ? std::nullopt : std::optional(*it);
}

// Compares after rounding each value to the nearest whole number, so 1919.6 and 1920.4 both count
// as 1920; rebuildLocked uses it to match an unnamed output to an output device by geometry.
bool sameArea(const RectD &a, const RectD &b)
{
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y)
        && std::lround(a.width) == std::lround(b.width)
        && std::lround(a.height) == std::lround(b.height);
}

QString describe(const RectD &r)
{
    // Gives "x,y w×h", for example "0,0 1920×1080".
    return QStringLiteral("%1,%2 %3×%4").arg(r.x).arg(r.y).arg(r.width).arg(r.height);
}

// What KWin reported of its outputs, for a debug log: where the work areas stood when.
void logOutputs(const QList<BridgeOutput> &outputs)
{
    for (const BridgeOutput &output : outputs) {
        qCDebug(kwinLog).noquote() << "Output" << output.name << "at" << describe(output.geometry)
                                   << "with the work area" << describe(output.workArea);
    }
}

} // namespace

// The D-Bus object the script reports to, on the bridge's own thread.
class BridgeReceiver : public QDBusVirtualObject {
public:
    explicit BridgeReceiver(KWinBridge &bridge)
        : bridge_(bridge)
    {
    }

    // Announces the interface with no members; the script calls members by name anyway.
    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.ostrel.KWinBridge\"/>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        // Returning false leaves the message unhandled by this object, so only the bridge's
        // interface reaches received().
        if (message.interface() != bridgeInterface) {
            return false;
        }
        bridge_.received(message);
        return true;
    }

private:
    KWinBridge &bridge_;
};

// D-Bus object path elements may hold only letters, digits and underscores, so each '-' of the
// script name becomes '_': a name "a-b" gives "/org/ostrel/KWinBridge/a_b".
KWinBridge::KWinBridge(QDBusConnection sessionBus, Options options)
    : bus_(std::move(sessionBus))
    , options_(std::move(options))
    , path_(QStringLiteral("/org/ostrel/KWinBridge/")
            + QString(options_.scriptName).replace(QLatin1Char('-'), QLatin1Char('_')))
    , plugin_(options_.scriptName)
    , compositor_(options_.waylandSocket)
{
    snapshot_ = std::make_shared<BridgeSnapshot>();
    thread_.setObjectName(QStringLiteral("ostrel-kwin-bridge"));
    receiver_ = new BridgeReceiver(*this);
    auto *heartbeat = new QTimer(receiver_);
    // The heartbeat must tick well within the shortest of the three periods it watches. With a
    // silence of 4000 ms, a poll patience of 30000 ms and a loaded check of 2000 ms, the minimum
    // is 2000, which is clamped to 1000 ms.
    heartbeat->setInterval(int(std::clamp<qint64>(
        std::min({options_.silence.count() / 2, options_.pollPatience.count() / 2,
                  options_.loadedCheck.count()}),
        10, 1000)));
    connect(heartbeat, &QTimer::timeout, receiver_, [this] { this->heartbeat(); });
    // The timer is a child of receiver_ and moves to thread_ with it; it is started only once that
    // thread runs, so it fires there.
    connect(&thread_, &QThread::started, heartbeat, qOverload<>(&QTimer::start));
    receiver_->moveToThread(&thread_);
    thread_.start();
    // Output devices are read over the Wayland socket, so this is done even when the session bus
    // is not connected.
    connectOutputDevices();
    if (bus_.isConnected()) {
        bus_.registerVirtualObject(path_, receiver_);
        watcher_ = new QDBusServiceWatcher(kwinService, bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        // An empty owner means KWin left the bus: the view is dropped at once. A new owner is not
        // trusted until load() checks it through believedOwner().
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &owner) {
                    {
                        std::lock_guard lock(mutex_);
                        // A new owner is believed once the load finds it is the compositor's.
                        kwinOwner_.clear();
                        if (owner.isEmpty()) {
                            loaded_ = false;
                            generation_.clear();
                            dropViewLocked();
                        }
                    }
                    if (owner.isEmpty()) {
                        qCDebug(kwinLog, "KWin left the session bus; windows are out of reach.");
                        setAvailable(false);
                        return;
                    }
                    // A KWin that has just come answers its scripting calls a moment later.
                    qCDebug(kwinLog, "KWin's name came back; loading the window script again.");
                    QTimer::singleShot(200, this, [this] {
                        {
                            std::lock_guard lock(mutex_);
                            // Only a bridge that start() wants, and that stop() has not since
                            // released, loads again.
                            if (!wanted_) {
                                return;
                            }
                        }
                        connectOutputDevices();
                        load();
                    });
                });
    }
}

// Asks the bus which unique connection holds org.kde.KWin and believes it only if compositor_ says
// that connection is the compositor's. squatter_ remembers the last refused holder, so each new
// holder is warned about once, not at every load.
QString KWinBridge::believedOwner()
{
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(kwinService);
    if (!owner.isValid() || owner.value().isEmpty()) {
        return {};
    }
    QString why;
    if (compositor_.owns(bus_, owner.value(), &why)) {
        std::lock_guard lock(mutex_);
        squatter_.clear();
        return owner.value();
    }
    bool warn = false;
    {
        std::lock_guard lock(mutex_);
        warn = std::exchange(squatter_, owner.value()) != owner.value();
    }
    if (warn) {
        qCWarning(kwinLog).noquote()
            << "Another program than KWin holds org.kde.KWin on the session bus (" + why
                + "); it is not believed, and windows are out of reach until KWin's own name "
                  "comes back.";
    }
    return {};
}

// Each call opens a new connection, because the one to a KWin that went away has ended. The old
// object is destroyed when the function returns, after the lock is released: its callback,
// outputDevicesChanged, takes mutex_ itself.
void KWinBridge::connectOutputDevices()
{
    if (!options_.readOutputDevices) {
        return;
    }
    // The connection to a KWin that went away has ended with it.
    auto devices = std::make_unique<KdeOutputDevices>([this] { outputDevicesChanged(); },
                                                      options_.waylandSocket);
    std::unique_ptr<KdeOutputDevices> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(devices_, std::move(devices));
    }
}

// The order matters. Output devices are ended first, so no change is reported during teardown.
// Then the script is unloaded, the D-Bus object is removed, and the receiver is ended with its
// thread.
KWinBridge::~KWinBridge()
{
    // Its thread may be reporting a change, which takes the lock: taken out under the lock,
    // ended outside it.
    std::unique_ptr<KdeOutputDevices> devices;
    {
        std::lock_guard lock(mutex_);
        devices = std::move(devices_);
    }
    devices.reset();
    stop();
    if (bus_.isConnected()) {
        bus_.unregisterObject(path_);
    }
    endReceiver(thread_, std::exchange(receiver_, nullptr));
}

// Blocks for at most startTimeout, until the script's All report makes answered_ true, another
// load replaces the generation, or loaded_ is false. Since load() runs synchronously, a load that
// failed leaves loaded_ false and returns false at once.
bool KWinBridge::start()
{
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    load();
    std::unique_lock lock(mutex_);
    const QString generation = generation_;
    changed_.wait_for(lock, options_.startTimeout,
                      [&] { return answered_ || generation_ != generation || !loaded_; });
    return answered_;
}

// Clearing wanted_ first stops reloadIfDue and the owner watcher from loading the script again.
void KWinBridge::stop()
{
    {
        std::lock_guard lock(mutex_);
        wanted_ = false;
        if (!loaded_) {
            return;
        }
    }
    unload();
    setAvailable(false);
}

// The caller holds mutex_. Publishes an empty snapshot under a new revision and answers a waiting
// Poll with an empty list. Pending moves are left to setAvailable(false), which every caller calls
// next.
void KWinBridge::dropViewLocked()
{
    answered_ = false;
    windows_.clear();
    stacking_.clear();
    standingBefore_.clear();
    screensReported_.clear();
    outputs_.clear();
    ++revision_;
    auto empty = std::make_shared<BridgeSnapshot>();
    empty->revision = revision_;
    snapshot_ = std::move(empty);
    if (poll_) {
        bus_.send(poll_->createReply(QStringLiteral("[]")));
        poll_.reset();
    }
    commands_.clear();
}

// Runs in this order: find and check KWin's connection, start a new generation, write the script
// with its placeholders filled in, unload any script of the same name, load the new one, then run
// it. Any failure returns with loaded_ false, so reloadIfDue may try again.
void KWinBridge::load()
{
    if (!bus_.isConnected()) {
        return;
    }
    QFile source(QStringLiteral(":/ostrel/kwin/KWinBridgeScript.js"));
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(kwinLog, "The window script is missing from the program.");
        return;
    }
    // A folder that could not be made is tried again: the next load may find room for it.
    if (!folder_ || !folder_->isValid()) {
        folder_ = std::make_unique<QTemporaryDir>();
    }
    // KWin's connection is read afresh: only its calls are taken from here on, and only it is
    // called. A name nobody holds, or another program than the compositor holds, gets nothing.
    const QString owner = believedOwner();
    if (owner.isEmpty()) {
        {
            std::lock_guard lock(mutex_);
            kwinOwner_.clear();
            generation_.clear();
            loaded_ = false;
            dropViewLocked();
            lastLoad_ = std::chrono::steady_clock::now();
        }
        setAvailable(false);
        qCDebug(kwinLog, "No KWin to load the window script into.");
        return;
    }
    QString generation;
    QString file;
    {
        std::lock_guard lock(mutex_);
        kwinOwner_ = owner;
        // A new generation: nothing the earlier one reported stands, and nothing it still sends
        // is taken.
        generation_ = generation = options_.generation ? options_.generation() : newGeneration();
        loaded_ = false;
        dropViewLocked();
        lastLoad_ = std::chrono::steady_clock::now();
        // When the folder is invalid, file stays empty and the write below fails with a warning.
        if (folder_->isValid()) {
            // The previous load's file, should its script never have reported.
            QFile::remove(folder_->filePath(QStringLiteral("ostrel-bridge-%1.js").arg(loads_)));
            // With loads_ at 3, this removes ostrel-bridge-3.js and writes ostrel-bridge-4.js;
            // handleAll later removes the file of the current count.
            file = folder_->filePath(QStringLiteral("ostrel-bridge-%1.js").arg(++loads_));
        }
    }
    // The bridge stays unavailable until the new script's All report arrives.
    setAvailable(false);
    QByteArray text = source.readAll();
    // The script learns this connection's unique name and the object path to call, and the
    // generation each of its calls must carry.
    text.replace("@SERVICE@", bus_.baseService().toUtf8());
    text.replace("@PATH@", path_.toUtf8());
    text.replace("@GENERATION@", generation.toUtf8());
    QFile script(file);
    if (file.isEmpty() || !script.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || script.write(text) != text.size()) {
        qCWarning(kwinLog).noquote() << "The window script could not be written:" << file;
        return;
    }
    // Only this user reads it: it holds the generation.
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    script.close();

    // Calls go to the unique name checked above, not to org.kde.KWin, so another holder of the
    // well-known name gets none of them. Each call blocks for at most kwinCallMs.
    const auto callKWin = [this, &owner](const QString &path, const QString &interface,
                                         const QString &member, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(owner, path, interface, member);
        call.setArguments(arguments);
        return bus_.call(call, QDBus::Block, kwinCallMs);
    };
    // One left by an earlier run of the program (one that did not end in order) would keep its
    // name taken.
    callKWin(QStringLiteral("/Scripting"), scriptingInterface, QStringLiteral("unloadScript"),
             {plugin_});
    const QDBusMessage loaded = callKWin(QStringLiteral("/Scripting"), scriptingInterface,
                                         QStringLiteral("loadScript"), {file, plugin_});
    // A reply's first argument is the script's id; an error, or a reply without arguments, gives
    // -1.
    const int id = loaded.type() == QDBusMessage::ReplyMessage && !loaded.arguments().isEmpty()
        ? loaded.arguments().first().toInt()
        : -1;
    if (id < 0) {
        qCWarning(kwinLog).noquote()
            << "KWin did not load the window script:"
            << (loaded.type() == QDBusMessage::ErrorMessage ? loaded.errorMessage()
                                                            : QStringLiteral("refused"));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        if (generation_ != generation) {
            return; // loaded once more meanwhile
        }
        loaded_ = true;
        // Both the silence and the loaded check count from the load, so a script that never polls
        // is noticed after options_.silence.
        unpolledSince_ = std::chrono::steady_clock::now();
        lastCheck_ = unpolledSince_;
    }
    // KWin 5.27 puts the script's object at /<id>, KWin 6 at /Scripting/Script<id>.
    const QString script527 = QStringLiteral("/%1").arg(id);
    const QString script6 = QStringLiteral("/Scripting/Script%1").arg(id);
    // The KWin 6 path is tried first. The KWin 5.27 path is called only when that call did not
    // bring a reply.
    const QDBusMessage ran =
        callKWin(script6, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
    if (ran.type() != QDBusMessage::ReplyMessage) {
        callKWin(script527, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
    }
}

// Asks KWin to unload the script by its plugin name, then clears the generation, so any report the
// old script still sends is refused.
void KWinBridge::unload()
{
    QString owner;
    {
        std::lock_guard lock(mutex_);
        owner = kwinOwner_;
    }
    if (bus_.isConnected() && !owner.isEmpty()) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(owner, QStringLiteral("/Scripting"), scriptingInterface,
                                           QStringLiteral("unloadScript"));
        call.setArguments({plugin_});
        bus_.call(call, QDBus::Block, kwinCallMs);
    }
    std::lock_guard lock(mutex_);
    loaded_ = false;
    generation_.clear();
    dropViewLocked();
}

// On false, pending moves are taken out under the lock and answered with unavailable outside it,
// and queued commands and finished frame sets are dropped. notify_all wakes start() and
// setFramesAtOnce so they check their conditions again.
void KWinBridge::setAvailable(bool available)
{
    QHash<int, std::shared_ptr<BridgeMove>> unanswered;
    {
        std::lock_guard lock(mutex_);
        if (!available) {
            answered_ = false;
            poll_.reset();
            commands_.clear();
            unanswered = std::exchange(moves_, {});
            framesDone_.clear();
        }
    }
    answerUnavailable(unanswered.values());
    publishAvailability(available);
    changed_.notify_all();
}

// Gives nullptr while the bridge is unavailable; otherwise gives the current snapshot, which is
// never changed once published.
std::shared_ptr<const BridgeSnapshot> KWinBridge::snapshot(Deadline)
{
    if (!available_.load()) {
        return nullptr;
    }
    std::lock_guard lock(mutex_);
    return snapshot_;
}

std::shared_ptr<BridgeMove> KWinBridge::beginMove(const QString &windowId, const RectD &frame,
                                                  Clock::Duration patience)
{
    // A move always comes back to the caller; while the bridge is unavailable, it is already
    // answered.
    auto move = makeMove(windowId, frame, patience);
    if (!available_.load()) {
        answerMove(move, MoveAnswer{MoveOutcome::unavailable, std::nullopt});
        return move;
    }
    const auto patienceMs = std::chrono::duration_cast<std::chrono::milliseconds>(patience);
    // The script answers a little before the caller stops waiting, so that its word on where
    // the frame stands still arrives.
    const qint64 timeoutMs = std::max<qint64>(1, patienceMs.count() * 9 / 10);
    std::lock_guard lock(mutex_);
    // The sequence number keys moves_ and comes back in the script's Moved report, which
    // handleMoved matches against it.
    const int seq = nextSeq_++;
    qCDebug(kwinLog).noquote() << "Sending move" << seq << "of window" << windowId << "to"
                               << describe(frame) << "to KWin, answered within" << timeoutMs
                               << "ms";
    moves_.insert(seq, move);
    // Whole points apart at most: an undo's frame went through the monitor's relative frame.
    constexpr double samePlace = 0.5;
    // heldBefore is true when the requested frame is, within samePlace, where the window stood
    // before its previous move, as when a move is undone. Such a move is sent with a hold of 0.
    // For a window at A moved to B, A is recorded; moving it back to A then goes without a hold.
    const auto last = standingBefore_.constFind(windowId);
    const bool heldBefore =
        last != standingBefore_.constEnd() && last->isApproximatelyEqual(frame, samePlace);
    if (const auto current = windows_.constFind(windowId); current != windows_.constEnd()) {
        standingBefore_.insert(windowId, current->frame);
    }
    QJsonObject command = frameCommand(windowId, frame);
    command.insert(QStringLiteral("op"), QStringLiteral("move"));
    command.insert(QStringLiteral("seq"), seq);
    // quiet and hold are sent in milliseconds; their use is up to the script.
    command.insert(QStringLiteral("quiet"), qint64(options_.quiet.count()));
    command.insert(QStringLiteral("hold"), qint64(heldBefore ? 0 : options_.hold.count()));
    command.insert(QStringLiteral("timeout"), timeoutMs);
    commands_.append(command);
    // A restore's moves sent as they are begun went in two answers or more once preparing its
    // windows outlasted the hold, and the later ones waited for KWin to have worked through the
    // earlier ones (30 to 140 ms for a hundred windows): each move begun holds them all again.
    lastMoveBegun_ = std::chrono::steady_clock::now();
    // Only the first move after a send posts the hold timer; later moves just push lastMoveBegun_
    // forward. The timer is made on receiver_'s thread through a queued call, so it fires there.
    if (!std::exchange(sendPosted_, true)) {
        QMetaObject::invokeMethod(
            receiver_,
            [this] {
                QTimer::singleShot(options_.holdMoves, Qt::PreciseTimer, receiver_,
                                   [this] { holdElapsed(); });
            },
            Qt::QueuedConnection);
    }
    return move;
}

// Sends once holdMoves has passed since the latest move began. With holdMoves 50 ms and moves
// begun at 0 and 30 ms, the timer fires at 50 ms, finds 30 ms left and fires again at 80 ms, which
// flushes.
void KWinBridge::holdElapsed()
{
    std::chrono::steady_clock::duration left{};
    {
        std::lock_guard lock(mutex_);
        if (!sendPosted_) {
            return; // awaited meanwhile, and sent then
        }
        left = lastMoveBegun_ + options_.holdMoves - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            sendPosted_ = false;
            flushLocked();
            return;
        }
    }
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(left), Qt::PreciseTimer,
                       receiver_, [this] { holdElapsed(); });
}

// Sends the queued moves at once. A hold timer still running then finds sendPosted_ false and
// returns.
void KWinBridge::sendMoves()
{
    std::lock_guard lock(mutex_);
    sendPosted_ = false;
    flushLocked();
}

// Queues a single frames command for all windows and sends it at once if a Poll is waiting, else
// with the next Poll. The wait releases mutex_, so received() can take the script's Done report.
// The seq's entry is removed whether or not it came in time.
bool KWinBridge::setFramesAtOnce(const QList<std::pair<QString, RectD>> &frames, Deadline deadline)
{
    if (!available_.load()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    const int seq = nextSeq_++;
    QJsonArray list;
    for (const auto &[id, frame] : frames) {
        list.append(frameCommand(id, frame));
    }
    commands_.append(QJsonObject{{QStringLiteral("op"), QStringLiteral("frames")},
                                 {QStringLiteral("seq"), seq},
                                 {QStringLiteral("frames"), list}});
    flushLocked();
    const bool done =
        changed_.wait_until(lock, deadline, [&] { return framesDone_.contains(seq); });
    framesDone_.remove(seq);
    return done;
}

// The caller holds mutex_. Nothing goes out unless the script has a Poll waiting; commands stay
// queued, and received() flushes them when the next Poll arrives.
void KWinBridge::flushLocked()
{
    if (!poll_ || commands_.isEmpty()) {
        return;
    }
    QJsonArray list;
    for (const QJsonObject &command : std::as_const(commands_)) {
        list.append(command);
    }
    commands_.clear();
    qCDebug(kwinLog).noquote() << "Answering the script's Poll with" << list.size()
                               << (list.size() == 1 ? "command" : "commands");
    bus_.send(
        poll_->createReply(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    poll_.reset();
    // The script's silence is counted from this answer until its next Poll.
    unpolledSince_ = std::chrono::steady_clock::now();
}

void KWinBridge::heartbeat()
{
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        // A Poll held longer than pollPatience is answered with an empty list rather than held
        // further.
        if (poll_ && now - pollSince_ > options_.pollPatience) {
            bus_.send(poll_->createReply(QStringLiteral("[]")));
            poll_.reset();
            unpolledSince_ = now;
        }
        // checking_ keeps a single isScriptLoaded check in flight, and at most one per
        // loadedCheck.
        if (loaded_ && !checking_ && now - lastCheck_ >= options_.loadedCheck) {
            checking_ = true;
            lastCheck_ = now;
            QMetaObject::invokeMethod(
                receiver_, [this] { checkLoaded(); }, Qt::QueuedConnection);
        }
        // A running script always has a Poll waiting here but for a moment: one that has not
        // asked for so long was stopped by KWin, or never started.
        if (!loaded_ || poll_ || now - unpolledSince_ <= options_.silence) {
            return;
        }
        loaded_ = false;
        generation_.clear();
        dropViewLocked();
    }
    logLater(QtWarningMsg, kwinLog,
             QStringLiteral("The window script has stopped asking for work; windows are out of "
                            "reach until it is loaded again."));
    setAvailable(false);
}

// Asks KWin asynchronously, so the heartbeat's thread is not blocked. The generation captured here
// keeps the answer from acting on a script loaded since.
void KWinBridge::checkLoaded()
{
    QString generation;
    QString owner;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
        owner = kwinOwner_;
        if (owner.isEmpty()) {
            checking_ = false;
            return;
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        owner, QStringLiteral("/Scripting"), scriptingInterface, QStringLiteral("isScriptLoaded"));
    call.setArguments({plugin_});
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, int(kwinCallMs)), receiver_);
    connect(watcher, &QDBusPendingCallWatcher::finished, receiver_, [this, watcher, generation] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        // A KWin that does not answer says nothing about the script; one that is gone is
        // followed on the bus.
        const bool gone = reply.type() == QDBusMessage::ReplyMessage
            && reply.signature() == QLatin1String("b") && !reply.arguments().value(0).toBool();
        {
            std::lock_guard lock(mutex_);
            checking_ = false;
            // A reload, an unload or a stop since the question was asked makes the answer stale,
            // and it is dropped.
            if (!gone || !loaded_ || generation_ != generation) {
                return;
            }
            loaded_ = false;
            generation_.clear();
            dropViewLocked();
        }
        logLater(QtWarningMsg, kwinLog,
                 QStringLiteral("KWin no longer runs the window script (another program unloaded "
                                "it); windows are out of reach until it is loaded again."));
        setAvailable(false);
    });
}

// Asking while the bridge is unavailable also schedules a reload if one is due.
bool KWinBridge::isAvailable()
{
    if (available_.load()) {
        return true;
    }
    reloadIfDue();
    return false;
}

// With a reloadSpacing of 2000 ms and the last load 500 ms ago, the reload waits 1500 ms.
// reloadQueued_ keeps at most one reload pending.
void KWinBridge::reloadIfDue()
{
    std::chrono::milliseconds wait{0};
    {
        std::lock_guard lock(mutex_);
        if (!wanted_ || loaded_ || reloadQueued_) {
            return;
        }
        const auto since = std::chrono::steady_clock::now() - lastLoad_;
        if (since < options_.reloadSpacing) {
            wait = std::chrono::ceil<std::chrono::milliseconds>(options_.reloadSpacing - since);
        }
        reloadQueued_ = true;
    }
    // A load too soon after the last one waits for its turn rather than being dropped: nobody
    // may ask again.
    QMetaObject::invokeMethod(
        this,
        [this, wait] {
            // The timer is made on this object's thread through the queued call. On firing, the
            // reload still gives way if the script has been loaded or released meanwhile.
            QTimer::singleShot(wait, this, [this] {
                {
                    std::lock_guard lock(mutex_);
                    reloadQueued_ = false;
                    if (!wanted_ || loaded_) {
                        return;
                    }
                }
                qCDebug(kwinLog, "Loading the window script again.");
                load();
            });
        },
        Qt::QueuedConnection);
}

void KWinBridge::refuse(const QDBusMessage &message, const QString &why)
{
    // A call that expects no reply, or that was already made a delayed reply, gets no error reply.
    if (!message.isReplyRequired() || message.isDelayedReply()) {
        // Nothing to answer.
    } else {
        bus_.send(message.createErrorReply(QDBusError::AccessDenied,
                                           QStringLiteral("Not taken: %1").arg(why)));
    }
    logLater(QtDebugMsg, kwinLog,
             QStringLiteral("A call of %1 from %2 was not taken: %3")
                 .arg(message.member(), message.service(), why));
}

// Checks run in order: the sender must be the believed KWin connection, the signature must be "s"
// for Poll or "ss" for a report, and the first argument must be the current generation. Reports
// are parsed and applied outside the lock.
void KWinBridge::received(const QDBusMessage &message)
{
    const QString member = message.member();
    const bool poll = member == QLatin1String("Poll");
    const QList<QVariant> arguments = message.arguments();
    {
        std::lock_guard lock(mutex_);
        if (kwinOwner_.isEmpty() || message.service() != kwinOwner_) {
            // Any other program on the bus.
            refuse(message, QStringLiteral("it does not come from KWin"));
            return;
        }
        if (message.signature() != (poll ? QLatin1String("s") : QLatin1String("ss"))) {
            refuse(message,
                   QStringLiteral("arguments of the signature \"%1\"").arg(message.signature()));
            return;
        }
        if (generation_.isEmpty() || arguments.value(0).toString() != generation_) {
            // A script of an earlier load still running in KWin, or another script there.
            refuse(message, QStringLiteral("it names another generation"));
            return;
        }
        if (poll) {
            // The Poll is held as a delayed reply. An earlier held one is answered with an empty
            // list, so at most one is held at a time.
            message.setDelayedReply(true);
            if (poll_) {
                bus_.send(poll_->createReply(QStringLiteral("[]")));
            }
            poll_ = message;
            pollSince_ = std::chrono::steady_clock::now();
            flushLocked();
            return;
        }
    }
    QString why;
    const std::optional<QJsonValue> data = BridgeReport::parse(arguments.value(1).toString(), &why);
    bool taken = false;
    if (data) {
        if (member == QLatin1String("All")) {
            taken = handleAll(*data, why);
        } else if (member == QLatin1String("Windows")) {
            taken = handleWindows(*data, why);
        } else if (member == QLatin1String("Removed")) {
            taken = handleRemoved(*data, why);
        } else if (member == QLatin1String("Screens")) {
            taken = handleScreens(*data, why);
        } else if (member == QLatin1String("Moved")) {
            taken = handleMoved(*data, why);
        } else if (member == QLatin1String("Done")) {
            taken = handleDone(*data, why);
        } else {
            why = QStringLiteral("no such report");
        }
    }
    if (!taken) {
        giveBackLater(receiver_);
        // From the script itself: what it sent is beyond what it may, and the view stays.
        logLater(
            QtWarningMsg, kwinLog,
            QStringLiteral("A report of the window script (%1) was refused: %2").arg(member, why));
    }
}

// Replaces the whole view. Everything is parsed before the lock is taken, so a bad window or
// output leaves the view as it was. Of two windows with the same id, the later one stays.
bool KWinBridge::handleAll(const QJsonValue &data, QString &why)
{
    BridgeReport report(data);
    const QJsonArray list = report.list("windows", ReportBounds::windows);
    const QJsonArray screens = report.list("screens", ReportBounds::outputs);
    if (!report.ok()) {
        why = report.problem();
        return false;
    }
    QHash<QString, BridgeWindow> windows;
    QHash<QString, int> stacking;
    for (const QJsonValue &value : list) {
        std::optional<BridgeWindow> window = windowOf(value, why);
        if (!window) {
            return false;
        }
        stacking.insert(window->id, stackingOf(value));
        windows.insert(window->id, *window);
    }
    std::optional<QList<BridgeOutput>> outputs = outputsOf(screens, why);
    if (!outputs) {
        return false;
    }
    logOutputs(*outputs);
    {
        std::lock_guard lock(mutex_);
        windows_ = std::move(windows);
        stacking_ = std::move(stacking);
        screensReported_ = std::move(*outputs);
        // Both flags are set, so the revision rises and the outputs are merged with the output
        // devices again.
        rebuildLocked(true, true);
        // The script has read the file: it is not needed any more.
        if (folder_) {
            QFile::remove(folder_->filePath(QStringLiteral("ostrel-bridge-%1.js").arg(loads_)));
        }
    }
    setAvailable(true);
    // Answered only once available: a start() woken in between would report a bridge that does
    // not yet say it is there, and whoever asks then sees access arrive a second time.
    {
        std::lock_guard lock(mutex_);
        answered_ = true;
    }
    changed_.notify_all();
    postSignals(true, true);
    return true;
}

// Updates or adds the windows listed and leaves the others as they were. A window is structural
// when it is new, its stacking place changed, or anything but its frame changed; a frame-only
// change is published without a new revision or signals.
bool KWinBridge::handleWindows(const QJsonValue &data, QString &why)
{
    BridgeReport report(data);
    const QJsonArray list = report.list("windows", ReportBounds::windows);
    if (!report.ok()) {
        why = report.problem();
        return false;
    }
    QList<std::pair<BridgeWindow, int>> reported;
    for (const QJsonValue &value : list) {
        std::optional<BridgeWindow> window = windowOf(value, why);
        if (!window) {
            return false;
        }
        reported.append({*window, stackingOf(value)});
    }
    bool structural = false;
    {
        std::lock_guard lock(mutex_);
        qsizetype added = 0;
        for (const auto &[window, order] : std::as_const(reported)) {
            // Counted before any change, so a report that would exceed ReportBounds::windows
            // changes nothing. An id listed twice and not yet known counts twice.
            added += windows_.contains(window.id) ? 0 : 1;
        }
        if (windows_.size() + added > ReportBounds::windows) {
            why = QStringLiteral("%1 windows, more than %2")
                      .arg(windows_.size() + added)
                      .arg(ReportBounds::windows);
            return false;
        }
        for (auto &[window, order] : reported) {
            const auto it = windows_.constFind(window.id);
            if (it == windows_.constEnd() || stacking_.value(window.id) != order) {
                structural = true;
            } else {
                BridgeWindow placedAsBefore = window;
                placedAsBefore.frame = it->frame;
                structural = structural || placedAsBefore != *it;
            }
            stacking_.insert(window.id, order);
            windows_.insert(window.id, std::move(window));
        }
        rebuildLocked(structural, false);
    }
    if (structural) {
        postSignals(true, false);
    }
    return true;
}

bool KWinBridge::handleRemoved(const QJsonValue &data, QString &why)
{
    BridgeReport report(data);
    const QString id = report.text("id", true, 128);
    if (!report.ok()) {
        why = report.problem();
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // An id that is not known is taken as nothing to remove: the report is accepted without
        // any change.
        if (!windows_.remove(id)) {
            return true;
        }
        stacking_.remove(id);
        standingBefore_.remove(id);
        rebuildLocked(true, false);
    }
    postSignals(true, false);
    return true;
}

// Only the outputs change, so the windows keep their stacking and the revision rises for the
// outputs alone.
bool KWinBridge::handleScreens(const QJsonValue &data, QString &why)
{
    BridgeReport report(data);
    const QJsonArray screens = report.list("screens", ReportBounds::outputs);
    if (!report.ok()) {
        why = report.problem();
        return false;
    }
    std::optional<QList<BridgeOutput>> outputs = outputsOf(screens, why);
    if (!outputs) {
        return false;
    }
    logOutputs(*outputs);
    {
        std::lock_guard lock(mutex_);
        screensReported_ = std::move(*outputs);
        rebuildLocked(false, true);
    }
    postSignals(false, true);
    return true;
}

// Called when the output devices change, which may be on their own thread; the script's last
// report of its outputs is merged with the new devices.
void KWinBridge::outputDevicesChanged()
{
    {
        std::lock_guard lock(mutex_);
        rebuildLocked(false, true);
    }
    postSignals(false, true);
}

bool KWinBridge::handleMoved(const QJsonValue &data, QString &why)
{
    BridgeReport report(data);
    const int seq = int(report.integer("seq", 0, std::numeric_limits<int>::max()));
    const QString outcomeText = report.text("outcome", true, 32);
    std::optional<RectD> frame;
    if (const std::optional<QJsonObject> f = report.object("frame")) {
        BridgeReport at(*f, QStringLiteral("the frame"));
        frame = at.rect("x", "y", "w", "h");
        if (!at.ok()) {
            // A bad frame fails the whole report, which is refused.
            report.fail(at.problem());
        }
    }
    const std::optional<MoveOutcome> outcome = outcomeNamed(outcomeText);
    // The check of ok() keeps an earlier problem as the reason given.
    if (!outcome && report.ok()) {
        report.fail(QStringLiteral("no outcome named \"%1\"").arg(outcomeText));
    }
    if (!report.ok()) {
        why = report.problem();
        return false;
    }
    std::shared_ptr<BridgeMove> move;
    {
        std::lock_guard lock(mutex_);
        move = moves_.take(seq);
        if (!move) {
            return true; // answered already (the window went, or the bridge went meanwhile)
        }
        if (frame) {
            // Where the move left the window is in the next snapshot, whatever report of the
            // window is still on its way.
            const auto it = windows_.find(move->windowId);
            if (it != windows_.end() && it->frame != *frame) {
                it->frame = *frame;
                // Both flags are false: the window's frame changes without a new revision.
                rebuildLocked(false, false);
            }
        }
    }
    logLater(QtDebugMsg, kwinLog,
             QStringLiteral("Move %1 of window %2 answered: %3%4")
                 .arg(seq)
                 .arg(move->windowId, QLatin1String(nameOf(*outcome)),
                      frame ? QStringLiteral(", the frame at ") + describe(*frame) : QString()));
    answerMove(move, MoveAnswer{*outcome, frame});
    return true;
}

bool KWinBridge::handleDone(const QJsonValue &data, QString &why)
{
    BridgeReport report(data);
    const int seq = int(report.integer("seq", 0, std::numeric_limits<int>::max()));
    if (!report.ok()) {
        why = report.problem();
        return false;
    }
    std::lock_guard lock(mutex_);
    // The entry stays until setFramesAtOnce for that seq removes it; notify_all wakes that wait.
    framesDone_.insert(seq, true);
    changed_.notify_all();
    return true;
}

// The caller holds mutex_. The revision rises only for structural or output changes. Windows are
// ordered by stacking place, lowest first; stable_sort keeps windows with equal places in the
// order values() gave them.
void KWinBridge::rebuildLocked(bool structural, bool outputs)
{
    auto next = std::make_shared<BridgeSnapshot>();
    if (structural || outputs) {
        ++revision_;
    }
    next->revision = revision_;
    next->windows = windows_.values();
    std::stable_sort(next->windows.begin(), next->windows.end(),
                     [this](const BridgeWindow &a, const BridgeWindow &b) {
                         return stacking_.value(a.id) < stacking_.value(b.id);
                     });
    if (outputs || !snapshot_) {
        const QList<OutputDevice> devices = devices_ ? devices_->devices() : QList<OutputDevice>();
        QList<BridgeOutput> list;
        for (BridgeOutput output : std::as_const(screensReported_)) {
            const bool named = !output.name.isEmpty();
            const auto device =
                std::find_if(devices.begin(), devices.end(), [&](const OutputDevice &d) {
                    // A named output (KWin 6) is matched by name and an unnamed one by rounded
                    // geometry. A matching device supplies the name, scale, pixel size, EDID and
                    // primary flag.
                    return named ? d.name == output.name : sameArea(d.geometry, output.geometry);
                });
            if (device != devices.end()) {
                output.name = device->name;
                output.scale = device->scale;
                output.pixelWidth = device->pixelWidth;
                output.pixelHeight = device->pixelHeight;
                output.edid = device->edid;
                output.primary = device->primary;
            }
            if (output.name.isEmpty()) {
                // An output still without a name is named by its place in the list: the third one
                // becomes "screen-2".
                output.name = QStringLiteral("screen-%1").arg(list.size());
            }
            list.append(output);
        }
        // Exactly one is primary while there is any.
        const auto primaries = std::count_if(list.begin(), list.end(),
                                             [](const BridgeOutput &o) { return o.primary; });
        // When none or several outputs are primary, the first one becomes the only primary.
        if (!list.isEmpty() && primaries != 1) {
            for (int i = 0; i < list.size(); ++i) {
                list[i].primary = i == 0;
            }
        }
        outputs_ = list;
    }
    next->outputs = outputs_;
    snapshot_ = std::move(next);
}

} // namespace ostrel::kwin
