#include "system/gnome/GnomeBridge.h"

#include "system/gnome/GnomeLog.h"
#include "system/gnome/MutterDisplayConfig.h"

#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ostrel::gnome {

using namespace wayland;

namespace {

// How long a call that reads what the Shell shows may take.
constexpr int readCallMs = 3000;
// How long asking for the pointer may take: the automatic restore asks before each move.
constexpr int pointerCallMs = 250;

RectD rectOf(const QJsonValue &value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4) {
        return {};
    }
    return RectD{a.at(0).toDouble(), a.at(1).toDouble(), a.at(2).toDouble(), a.at(3).toDouble()};
}

QString idOf(const QJsonValue &value)
{
    return QString::number(value.toInteger());
}

// The Shell's app id names a desktop entry ("org.gnome.Terminal.desktop"); one it made of a
// window alone ("window:12") names nothing.
QString appIdOf(const QString &shellAppId)
{
    if (shellAppId.startsWith(QLatin1String("window:"))) {
        return {};
    }
    QString id = shellAppId;
    if (id.endsWith(QLatin1String(".desktop"))) {
        id.chop(8);
    }
    return id;
}

BridgeWindow windowOf(const QJsonObject &o)
{
    BridgeWindow w;
    w.id = idOf(o.value(QLatin1String("id")));
    w.pid = o.value(QLatin1String("pid")).toInt();
    w.appId = appIdOf(o.value(QLatin1String("shellAppId")).toString());
    w.gtkApplicationId = o.value(QLatin1String("gtkApplicationId")).toString();
    w.windowClass = o.value(QLatin1String("wmClass")).toString();
    w.instance = o.value(QLatin1String("wmClassInstance")).toString();
    w.title = o.value(QLatin1String("title")).toString();
    w.type = windowTypeNamed(o.value(QLatin1String("type")).toString());
    w.transient = !o.value(QLatin1String("transientFor")).isNull();
    w.skipTaskbar = o.value(QLatin1String("skipTaskbar")).toBool();
    w.minimized = o.value(QLatin1String("minimized")).toBool();
    w.fullScreen = o.value(QLatin1String("fullscreen")).toBool();
    w.maximized = o.value(QLatin1String("maximized")).toBool();
    w.onCurrentDesktop = o.value(QLatin1String("onActiveWorkspace")).toBool(true)
        || o.value(QLatin1String("onAllWorkspaces")).toBool();
    w.opacity = o.value(QLatin1String("opacity")).toDouble(1.0);
    w.frame = rectOf(o.value(QLatin1String("frame")));
    return w;
}

MoveOutcome outcomeOf(const QString &ending)
{
    if (ending == QLatin1String("landed")) {
        return MoveOutcome::reached;
    }
    if (ending == QLatin1String("settled")) {
        return MoveOutcome::settled;
    }
    if (ending == QLatin1String("gone")) {
        return MoveOutcome::gone;
    }
    return MoveOutcome::timedOut;
}

bool sameButFrames(const QList<BridgeWindow> &a, const QList<BridgeWindow> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        BridgeWindow left = a[i];
        left.frame = b[i].frame;
        if (left != b[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

// The extension's signals and the bus's word on its name, taken on the bridge's own thread.
class GnomeReceiver : public QObject {
    Q_OBJECT

public:
    explicit GnomeReceiver(GnomeBridge &bridge)
        : bridge_(bridge)
    {
    }

public slots:
    void changed(const QString &what, qulonglong)
    {
        if (what == QLatin1String("monitors") || what == QLatin1String("workareas")) {
            bridge_.outputsChangedReceived();
        } else {
            bridge_.windowsChangedReceived();
        }
    }
    void frames(qulonglong sequence, const QString &json)
    {
        bridge_.framesReceived(sequence, json);
    }
    void moved(qulonglong sequence, const QString &json) { bridge_.movedReceived(sequence, json); }
    void monitorsChanged() { bridge_.outputsChangedReceived(); }
    void ownerChanged(const QString &, const QString &, const QString &owner)
    {
        bridge_.ownerChanged(owner);
    }

private:
    GnomeBridge &bridge_;
};

GnomeBridge::GnomeBridge(QDBusConnection sessionBus)
    : bus_(std::move(sessionBus))
{
    snapshot_ = std::make_shared<BridgeSnapshot>();
    thread_.setObjectName(QStringLiteral("ostrel-gnome-bridge"));
    receiver_ = new GnomeReceiver(*this);
    if (bus_.isConnected()) {
        auto *watcher = new QDBusServiceWatcher(
            ShellExtension::service, bus_, QDBusServiceWatcher::WatchForOwnerChange, receiver_);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, receiver_,
                &GnomeReceiver::ownerChanged);
    }
    receiver_->moveToThread(&thread_);
    thread_.start();
    if (bus_.isConnected()) {
        // Sent by the extension to this program alone, from the name it owns.
        const auto listen = [this](const QString &service, const QString &path,
                                   const QString &interface, const QString &name,
                                   const char *slot) {
            bus_.connect(service, path, interface, name, receiver_, slot);
        };
        listen(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
               QStringLiteral("Changed"), SLOT(changed(QString, qulonglong)));
        listen(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
               QStringLiteral("Frames"), SLOT(frames(qulonglong, QString)));
        listen(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
               QStringLiteral("Moved"), SLOT(moved(qulonglong, QString)));
        listen(DisplayConfig::service, DisplayConfig::path, DisplayConfig::interface,
               QStringLiteral("MonitorsChanged"), SLOT(monitorsChanged()));
    }
}

GnomeBridge::~GnomeBridge()
{
    if (bus_.isConnected()) {
        for (const auto &[name, slot] :
             {std::pair{QStringLiteral("Changed"), SLOT(changed(QString, qulonglong))},
              std::pair{QStringLiteral("Frames"), SLOT(frames(qulonglong, QString))},
              std::pair{QStringLiteral("Moved"), SLOT(moved(qulonglong, QString))}}) {
            bus_.disconnect(ShellExtension::service, ShellExtension::path,
                            ShellExtension::interface, name, receiver_, slot);
        }
        bus_.disconnect(DisplayConfig::service, DisplayConfig::path, DisplayConfig::interface,
                        QStringLiteral("MonitorsChanged"), receiver_, SLOT(monitorsChanged()));
    }
    endReceiver(thread_, std::exchange(receiver_, nullptr));
    setAvailable(false, Reach::absent);
}

bool GnomeBridge::start(std::chrono::milliseconds timeout)
{
    if (!bus_.isConnected()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    const quint64 greetings = greetings_;
    QMetaObject::invokeMethod(receiver_, [this] { greet(); });
    changed_.wait_for(lock, timeout, [&] { return greetings_ != greetings; });
    return available_.load();
}

QDBusMessage GnomeBridge::callShell(const QString &method, const QList<QVariant> &arguments,
                                    int timeoutMs) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        ShellExtension::service, ShellExtension::path, ShellExtension::interface, method);
    call.setArguments(arguments);
    return bus_.call(call, QDBus::Block, timeoutMs);
}

void GnomeBridge::greet()
{
    const QDBusMessage hello = callShell(QStringLiteral("Hello"), {}, readCallMs);
    Reach reach = Reach::absent;
    if (hello.type() == QDBusMessage::ReplyMessage) {
        reach = hello.arguments().value(0).toUInt() == ShellExtension::interfaceVersion
            ? Reach::answering
            : Reach::outdated;
        if (reach == Reach::outdated) {
            qCWarning(gnomeLog).noquote()
                << "The Ostrel extension GNOME Shell has loaded speaks version"
                << hello.arguments().value(0).toUInt() << "of its interface, this program"
                << ShellExtension::interfaceVersion << "; it changes at the next login.";
        }
    } else if (hello.errorName() == QLatin1String("local.ostrel.Shell.Error.AccessDenied")) {
        reach = Reach::refused;
        qCWarning(gnomeLog,
                  "The Ostrel extension in GNOME Shell answers another Ostrel program "
                  "than this one.");
    }
    if (reach == Reach::answering) {
        {
            std::lock_guard lock(mutex_);
            windowsStale_ = true;
            outputsStale_ = true;
        }
        if (!readWindows() || !readOutputs()) {
            reach = Reach::absent;
        }
    }
    setAvailable(reach == Reach::answering, reach);
    {
        std::lock_guard lock(mutex_);
        ++greetings_;
    }
    changed_.notify_all();
    if (reach == Reach::answering) {
        postSignals(true, true);
    }
}

void GnomeBridge::ownerChanged(const QString &owner)
{
    if (owner.isEmpty()) {
        qCDebug(gnomeLog, "The Ostrel extension left the session bus.");
        setAvailable(false, Reach::absent);
        return;
    }
    greet();
}

void GnomeBridge::setAvailable(bool available, Reach reach)
{
    QHash<quint64, std::shared_ptr<BridgeMove>> unanswered;
    QList<Pending> queued;
    {
        std::lock_guard lock(mutex_);
        if (!available) {
            unanswered = std::exchange(sent_, {});
            queued = std::exchange(queued_, {});
            tokenOfWindow_.clear();
        }
    }
    QList<std::shared_ptr<BridgeMove>> moves = unanswered.values();
    for (const Pending &pending : std::as_const(queued)) {
        moves.append(pending.move);
    }
    answerUnavailable(moves);
    reach_ = reach;
    publishAvailability(available);
    changed_.notify_all();
}

bool GnomeBridge::readWindows()
{
    {
        std::lock_guard lock(mutex_);
        windowsStale_ = false;
    }
    const QDBusMessage reply = callShell(QStringLiteral("Windows"), {}, readCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(gnomeLog).noquote() << "The windows could not be read:" << reply.errorMessage();
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return false;
    }
    const QJsonObject answer =
        QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
    const quint64 sequence = quint64(answer.value(QLatin1String("sequence")).toInteger());
    QHash<QString, BridgeWindow> byId;
    for (const QJsonValue value : answer.value(QLatin1String("windows")).toArray()) {
        const BridgeWindow window = windowOf(value.toObject());
        byId.insert(window.id, window);
    }
    QList<BridgeWindow> ordered;
    // Bottom to top in the answer, back to front here.
    for (const QJsonValue value : answer.value(QLatin1String("stacking")).toArray()) {
        const QString id = idOf(value);
        if (byId.contains(id)) {
            ordered.append(byId.take(id));
        }
    }
    // Windows the Shell did not stack (none should be) go to the back.
    QList<BridgeWindow> rest = byId.values();
    std::sort(rest.begin(), rest.end(),
              [](const BridgeWindow &a, const BridgeWindow &b) { return a.id < b.id; });
    ordered = rest + ordered;

    bool structural = false;
    {
        std::lock_guard lock(mutex_);
        // A frame reported after this answer was read stays: it is the newer one.
        for (BridgeWindow &window : ordered) {
            const auto known = frameSequence_.constFind(window.id);
            if (known != frameSequence_.constEnd() && *known > sequence) {
                const auto old =
                    std::find_if(windows_.cbegin(), windows_.cend(),
                                 [&](const BridgeWindow &w) { return w.id == window.id; });
                if (old != windows_.cend()) {
                    window.frame = old->frame;
                    continue;
                }
            }
            frameSequence_.insert(window.id, sequence);
        }
        QHash<QString, quint64> kept;
        for (const BridgeWindow &window : std::as_const(ordered)) {
            kept.insert(window.id, frameSequence_.value(window.id));
        }
        frameSequence_ = kept;
        structural = !sameButFrames(windows_, ordered);
        windows_ = ordered;
        rebuildLocked(structural);
    }
    changed_.notify_all();
    if (structural) {
        postSignals(true, false);
    }
    return true;
}

bool GnomeBridge::readOutputs()
{
    {
        std::lock_guard lock(mutex_);
        outputsStale_ = false;
    }
    const std::optional<QList<MutterMonitor>> monitors = readMutterMonitors(bus_, readCallMs);
    QStringList connectors;
    for (const MutterMonitor &monitor : monitors.value_or(QList<MutterMonitor>())) {
        connectors.append(monitor.connector);
    }
    const QDBusMessage reply = callShell(QStringLiteral("Monitors"), {connectors}, readCallMs);
    if (!monitors || reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(gnomeLog).noquote() << "The monitors could not be read:" << reply.errorMessage();
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return false;
    }
    QList<BridgeOutput> outputs;
    const QJsonArray shown =
        QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array();
    for (const QJsonValue value : shown) {
        const QJsonObject o = value.toObject();
        BridgeOutput output;
        output.geometry = rectOf(o.value(QLatin1String("frame")));
        output.workArea = rectOf(o.value(QLatin1String("workArea")));
        output.scale = o.value(QLatin1String("scale")).toDouble(1.0);
        output.primary = o.value(QLatin1String("primary")).toBool();
        const QJsonArray names = o.value(QLatin1String("connectors")).toArray();
        // The first of a mirrored pair names it.
        for (const MutterMonitor &monitor : *monitors) {
            if (!names.isEmpty() && monitor.connector == names.first().toString()) {
                output.name = monitor.connector;
                output.scale = monitor.scale;
                output.pixelWidth = monitor.pixelWidth;
                output.pixelHeight = monitor.pixelHeight;
                break;
            }
        }
        if (output.name.isEmpty()) {
            output.name = QStringLiteral("monitor-%1").arg(o.value(QLatin1String("index")).toInt());
        }
        outputs.append(output);
    }
    // Exactly one is primary while there is any.
    const auto primaries = std::count_if(outputs.begin(), outputs.end(),
                                         [](const BridgeOutput &o) { return o.primary; });
    if (!outputs.isEmpty() && primaries != 1) {
        for (qsizetype i = 0; i < outputs.size(); ++i) {
            outputs[i].primary = i == 0;
        }
    }
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        changed = outputs != outputs_;
        outputs_ = outputs;
        if (changed) {
            rebuildLocked(true);
        }
    }
    changed_.notify_all();
    if (changed) {
        postSignals(false, true);
    }
    return true;
}

void GnomeBridge::windowsChangedReceived()
{
    {
        std::lock_guard lock(mutex_);
        if (windowsStale_) {
            return; // a read is on its way
        }
        windowsStale_ = true;
    }
    // Reports come in bursts (a window comes, takes the focus, is restacked): read once after
    // the burst's signals waiting here.
    QMetaObject::invokeMethod(
        receiver_,
        [this] {
            if (available_.load()) {
                readWindows();
            } else {
                std::lock_guard lock(mutex_);
                windowsStale_ = false;
            }
        },
        Qt::QueuedConnection);
}

void GnomeBridge::outputsChangedReceived()
{
    {
        std::lock_guard lock(mutex_);
        if (outputsStale_) {
            return;
        }
        outputsStale_ = true;
    }
    QMetaObject::invokeMethod(
        receiver_,
        [this] {
            if (available_.load()) {
                readOutputs();
            } else {
                std::lock_guard lock(mutex_);
                outputsStale_ = false;
            }
        },
        Qt::QueuedConnection);
}

void GnomeBridge::framesReceived(quint64 sequence, const QString &json)
{
    const QJsonArray frames = QJsonDocument::fromJson(json.toUtf8()).array();
    std::lock_guard lock(mutex_);
    bool any = false;
    for (const QJsonValue value : frames) {
        const QJsonArray entry = value.toArray();
        if (entry.size() != 5) {
            continue;
        }
        const QString id = idOf(entry.at(0));
        for (BridgeWindow &window : windows_) {
            if (window.id == id && frameSequence_.value(id) < sequence) {
                window.frame = RectD{entry.at(1).toDouble(), entry.at(2).toDouble(),
                                     entry.at(3).toDouble(), entry.at(4).toDouble()};
                frameSequence_.insert(id, sequence);
                any = true;
            }
        }
    }
    if (any) {
        rebuildLocked(false);
    }
}

AccessTexts GnomeBridge::accessTexts()
{
    return accessTexts_ ? accessTexts_()
                        : AccessTexts::gnomeExtension(AccessTexts::GnomeExtension::notInstalled);
}

std::shared_ptr<const BridgeSnapshot> GnomeBridge::snapshot(Deadline deadline)
{
    if (!available_.load()) {
        return nullptr;
    }
    std::unique_lock lock(mutex_);
    // Something changed and is being read: that read is waited for, so that a window that has
    // just appeared is there.
    changed_.wait_until(lock, deadline,
                        [&] { return (!windowsStale_ && !outputsStale_) || !available_.load(); });
    if (!available_.load()) {
        return nullptr;
    }
    return snapshot_;
}

void GnomeBridge::rebuildLocked(bool structural)
{
    auto next = std::make_shared<BridgeSnapshot>();
    if (structural) {
        ++revision_;
    }
    next->revision = revision_;
    next->windows = windows_;
    next->outputs = outputs_;
    snapshot_ = std::move(next);
}

std::shared_ptr<BridgeMove> GnomeBridge::beginMove(const QString &windowId, const RectD &frame,
                                                   Clock::Duration patience)
{
    auto move = makeMove(windowId, frame, patience);
    if (!available_.load()) {
        answerMove(move, MoveAnswer{MoveOutcome::unavailable, std::nullopt});
        return move;
    }
    std::shared_ptr<BridgeMove> earlier;
    std::optional<RectD> standing;
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        // A window moved again answers its earlier move first, where it stands now.
        const auto previous = tokenOfWindow_.constFind(windowId);
        if (previous != tokenOfWindow_.constEnd()) {
            earlier = sent_.take(*previous);
            for (qsizetype i = 0; !earlier && i < queued_.size(); ++i) {
                if (queued_[i].token == *previous) {
                    earlier = queued_.takeAt(i).move;
                }
            }
            for (const BridgeWindow &window : std::as_const(windows_)) {
                if (window.id == windowId) {
                    standing = window.frame;
                }
            }
        }
        const quint64 token = nextToken_++;
        tokenOfWindow_.insert(windowId, token);
        queued_.append({move, token});
        post = !std::exchange(flushPosted_, true);
    }
    if (earlier) {
        answerMove(earlier, MoveAnswer{MoveOutcome::settled, standing});
    }
    // Moves begun together go to the Shell together, in one call.
    if (post) {
        QMetaObject::invokeMethod(
            receiver_, [this] { flushMoves(); }, Qt::QueuedConnection);
    }
    return move;
}

void GnomeBridge::flushMoves()
{
    QList<Pending> batch;
    {
        std::lock_guard lock(mutex_);
        flushPosted_ = false;
        batch = std::exchange(queued_, {});
        for (const Pending &pending : std::as_const(batch)) {
            sent_.insert(pending.token, pending.move);
        }
    }
    if (batch.isEmpty()) {
        return;
    }
    QJsonArray targets;
    QList<quint64> tokens;
    Deadline latest = batch.first().move->deadline;
    for (const Pending &pending : std::as_const(batch)) {
        QJsonObject target =
            frameCommand(pending.move->windowId.toLongLong(), pending.move->target);
        target.insert(QStringLiteral("token"), qint64(pending.token));
        targets.append(target);
        tokens.append(pending.token);
        latest = std::max(latest, pending.move->deadline);
    }
    // The extension answers a little before the last caller stops waiting, so that its word on
    // where each frame stands still arrives; each move's own deadline is kept by awaitMoves.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          latest - std::chrono::steady_clock::now())
                          .count();
    const quint32 timeoutMs = quint32(std::clamp<qint64>(left * 9 / 10, 1, 60000));
    QDBusMessage call =
        QDBusMessage::createMethodCall(ShellExtension::service, ShellExtension::path,
                                       ShellExtension::interface, QStringLiteral("MoveResize"));
    call.setArguments(
        {QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)), timeoutMs});
    qCDebug(gnomeLog).noquote() << "Sending" << batch.size() << "moves to the Shell, waiting"
                                << timeoutMs << "ms at most";
    auto *watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call, int(timeoutMs) + readCallMs), receiver_);
    connect(watcher, &QDBusPendingCallWatcher::finished, receiver_, [this, watcher, tokens] {
        moveCallEnded(watcher->reply(), tokens);
        watcher->deleteLater();
    });
}

void GnomeBridge::movedReceived(quint64 sequence, const QString &json)
{
    const QJsonObject answer = QJsonDocument::fromJson(json.toUtf8()).object();
    const quint64 token = quint64(answer.value(QLatin1String("token")).toInteger());
    MoveAnswer moved{outcomeOf(answer.value(QLatin1String("ending")).toString()), std::nullopt};
    qCDebug(gnomeLog).noquote() << "Move of window" << idOf(answer.value(QLatin1String("id")))
                                << "answered:" << answer.value(QLatin1String("ending")).toString();
    if (answer.contains(QLatin1String("frame"))) {
        moved.frame = rectOf(answer.value(QLatin1String("frame")));
        // Where the move left the window is in the next snapshot, whatever report of it is still
        // on its way.
        const QString id = idOf(answer.value(QLatin1String("id")));
        std::lock_guard lock(mutex_);
        for (BridgeWindow &window : windows_) {
            if (window.id == id && frameSequence_.value(id) < sequence) {
                window.frame = *moved.frame;
                frameSequence_.insert(id, sequence);
                rebuildLocked(false);
            }
        }
    }
    answerToken(token, moved);
}

void GnomeBridge::moveCallEnded(const QDBusMessage &reply, const QList<quint64> &tokens)
{
    // Each answer came as a signal of its own before this reply; the reply holds them all again,
    // for whatever signal did not arrive. A move that neither names had no answer.
    if (reply.type() == QDBusMessage::ReplyMessage) {
        const QJsonObject answer =
            QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).object();
        for (const QJsonValue value : answer.value(QLatin1String("results")).toArray()) {
            const QJsonObject result = value.toObject();
            MoveAnswer moved{outcomeOf(result.value(QLatin1String("ending")).toString()),
                             std::nullopt};
            if (result.contains(QLatin1String("frame"))) {
                moved.frame = rectOf(result.value(QLatin1String("frame")));
            }
            answerToken(quint64(result.value(QLatin1String("token")).toInteger()), moved);
        }
    } else {
        qCDebug(gnomeLog).noquote() << "A move went unanswered:" << reply.errorMessage();
    }
    for (const quint64 token : tokens) {
        answerToken(token, MoveAnswer{MoveOutcome::timedOut, std::nullopt});
    }
}

void GnomeBridge::answerToken(quint64 token, const MoveAnswer &answer)
{
    std::shared_ptr<BridgeMove> move;
    {
        std::lock_guard lock(mutex_);
        move = sent_.take(token);
        if (!move) {
            return;
        }
        const auto it = tokenOfWindow_.constFind(move->windowId);
        if (it != tokenOfWindow_.constEnd() && *it == token) {
            tokenOfWindow_.erase(it);
        }
    }
    answerMove(move, answer);
}

std::optional<quint32> GnomeBridge::pressedButtons()
{
    if (!available_.load()) {
        return std::nullopt;
    }
    const QDBusMessage reply = callShell(QStringLiteral("Pointer"), {}, pointerCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    // Clutter's button bits as Mutter's own seat sets them: the primary button's first, then the
    // secondary's and the middle one's (read so from Mutter 43), then the fourth and fifth.
    const quint32 mask = reply.arguments().value(2).toUInt();
    quint32 buttons = 0;
    const std::pair<quint32, quint32> bits[] = {{1u << 8, 1u << 0},
                                                {1u << 9, 1u << 1},
                                                {1u << 10, 1u << 2},
                                                {1u << 11, 1u << 3},
                                                {1u << 12, 1u << 4}};
    for (const auto &[clutter, ours] : bits) {
        if (mask & clutter) {
            buttons |= ours;
        }
    }
    return buttons;
}

bool GnomeBridge::setFramesAtOnce(const QList<std::pair<QString, RectD>> &frames, Deadline deadline)
{
    if (!available_.load()) {
        return false;
    }
    QJsonArray targets;
    for (const auto &[id, frame] : frames) {
        targets.append(frameCommand(id.toLongLong(), frame));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // A timeout of 0 asks the extension to wait for nothing.
    const QDBusMessage reply =
        callShell(QStringLiteral("MoveResize"),
                  {QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)), 0u},
                  int(std::max<qint64>(left, 1)));
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace ostrel::gnome

#include "GnomeBridge.moc"
