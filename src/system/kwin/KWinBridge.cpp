#include "system/kwin/KWinBridge.h"

#include "system/kwin/KWinLog.h"
#include "system/kwin/KdeOutputDevices.h"

#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace ostrel::kwin {

using namespace wayland;

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString bridgeInterface = QStringLiteral("org.ostrel.KWinBridge");
// How long a call to KWin itself may take.
constexpr int kwinCallMs = 3000;

RectD rectOf(const QJsonObject &o, const char *x, const char *y, const char *w, const char *h)
{
    return RectD{o.value(QLatin1String(x)).toDouble(), o.value(QLatin1String(y)).toDouble(),
                 o.value(QLatin1String(w)).toDouble(), o.value(QLatin1String(h)).toDouble()};
}

BridgeWindow windowOf(const QJsonObject &o)
{
    BridgeWindow w;
    w.id = o.value(QLatin1String("id")).toString();
    w.pid = o.value(QLatin1String("pid")).toInt();
    w.appId = o.value(QLatin1String("app")).toString();
    w.windowClass = o.value(QLatin1String("cls")).toString();
    w.instance = o.value(QLatin1String("inst")).toString();
    w.title = o.value(QLatin1String("title")).toString();
    w.type = windowTypeNamed(o.value(QLatin1String("type")).toString());
    w.transient = o.value(QLatin1String("transient")).toBool();
    w.skipTaskbar = o.value(QLatin1String("skip")).toBool();
    w.minimized = o.value(QLatin1String("min")).toBool();
    w.fullScreen = o.value(QLatin1String("fs")).toBool();
    w.maximized = o.value(QLatin1String("max")).toBool();
    w.onCurrentDesktop = o.value(QLatin1String("cur")).toBool(true);
    w.opacity = o.value(QLatin1String("op")).toDouble(1.0);
    w.frame = rectOf(o, "x", "y", "w", "h");
    return w;
}

MoveOutcome outcomeOf(const QString &text)
{
    if (text == QLatin1String("reached")) {
        return MoveOutcome::reached;
    }
    if (text == QLatin1String("settled")) {
        return MoveOutcome::settled;
    }
    if (text == QLatin1String("gone")) {
        return MoveOutcome::gone;
    }
    if (text == QLatin1String("refused")) {
        return MoveOutcome::refused;
    }
    return MoveOutcome::timedOut;
}

bool sameArea(const RectD &a, const RectD &b)
{
    return std::lround(a.x) == std::lround(b.x) && std::lround(a.y) == std::lround(b.y)
        && std::lround(a.width) == std::lround(b.width)
        && std::lround(a.height) == std::lround(b.height);
}

} // namespace

// The D-Bus object the script reports to, on the bridge's own thread.
class BridgeReceiver : public QDBusVirtualObject {
public:
    explicit BridgeReceiver(KWinBridge &bridge)
        : bridge_(bridge)
    {
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.ostrel.KWinBridge\"/>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != bridgeInterface) {
            return false;
        }
        bridge_.received(message);
        return true;
    }

private:
    KWinBridge &bridge_;
};

KWinBridge::KWinBridge(QDBusConnection sessionBus, Options options)
    : bus_(std::move(sessionBus))
    , options_(std::move(options))
    , path_(QStringLiteral("/org/ostrel/KWinBridge/")
            + QString(options_.scriptName).replace(QLatin1Char('-'), QLatin1Char('_')))
    , plugin_(options_.scriptName)
{
    snapshot_ = std::make_shared<BridgeSnapshot>();
    thread_.setObjectName(QStringLiteral("ostrel-kwin-bridge"));
    receiver_ = new BridgeReceiver(*this);
    auto *heartbeat = new QTimer(receiver_);
    heartbeat->setInterval(int(std::clamp<qint64>(
        std::min(options_.silence, options_.pollPatience).count() / 2, 10, 1000)));
    connect(heartbeat, &QTimer::timeout, receiver_, [this] { this->heartbeat(); });
    connect(&thread_, &QThread::started, heartbeat, qOverload<>(&QTimer::start));
    receiver_->moveToThread(&thread_);
    thread_.start();
    connectOutputDevices();
    if (bus_.isConnected()) {
        bus_.registerVirtualObject(path_, receiver_);
        watcher_ = new QDBusServiceWatcher(kwinService, bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &owner) {
                    if (owner.isEmpty()) {
                        qCInfo(kwinLog, "KWin left the session bus; windows are out of reach.");
                        setAvailable(false);
                    } else {
                        // A KWin that has just come answers its scripting calls a moment later.
                        qCInfo(kwinLog, "KWin came back; loading the window script again.");
                        QTimer::singleShot(200, this, [this] {
                            connectOutputDevices();
                            load();
                        });
                    }
                });
    }
}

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

bool KWinBridge::start()
{
    {
        std::lock_guard lock(mutex_);
        wanted_ = true;
    }
    load();
    std::unique_lock lock(mutex_);
    const quint64 generation = generation_;
    changed_.wait_for(lock, options_.startTimeout,
                      [&] { return answered_ || generation_ != generation || !loaded_; });
    return answered_;
}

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
    quint64 generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = ++generation_;
        loaded_ = false;
        answered_ = false;
        lastLoad_ = std::chrono::steady_clock::now();
    }
    QByteArray text = source.readAll();
    text.replace("@SERVICE@", bus_.baseService().toUtf8());
    text.replace("@PATH@", path_.toUtf8());
    text.replace("@GENERATION@", QByteArray::number(generation));
    const QString file = folder_->filePath(QStringLiteral("ostrel-bridge-%1.js").arg(generation));
    QFile script(file);
    if (!folder_->isValid() || !script.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || script.write(text) != text.size()) {
        qCWarning(kwinLog).noquote() << "The window script could not be written:" << file;
        return;
    }
    script.close();

    const auto callKWin = [this](const QString &path, const QString &interface,
                                 const QString &member, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(kwinService, path, interface, member);
        call.setArguments(arguments);
        return bus_.call(call, QDBus::Block, kwinCallMs);
    };
    // One left by an earlier run of the program (one that did not end in order) would keep its
    // name taken.
    callKWin(QStringLiteral("/Scripting"), scriptingInterface, QStringLiteral("unloadScript"),
             {plugin_});
    const QDBusMessage loaded = callKWin(QStringLiteral("/Scripting"), scriptingInterface,
                                         QStringLiteral("loadScript"), {file, plugin_});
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
        loaded_ = true;
        unpolledSince_ = std::chrono::steady_clock::now();
    }
    // KWin 5.27 puts the script's object at /<id>, KWin 6 at /Scripting/Script<id>.
    const QString script527 = QStringLiteral("/%1").arg(id);
    const QString script6 = QStringLiteral("/Scripting/Script%1").arg(id);
    const QDBusMessage ran =
        callKWin(script6, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
    if (ran.type() != QDBusMessage::ReplyMessage) {
        callKWin(script527, QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"), {});
    }
}

void KWinBridge::unload()
{
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kwinService, QStringLiteral("/Scripting"),
                                       scriptingInterface, QStringLiteral("unloadScript"));
    call.setArguments({plugin_});
    bus_.call(call, QDBus::Block, kwinCallMs);
    std::lock_guard lock(mutex_);
    loaded_ = false;
    ++generation_;
    if (poll_) {
        bus_.send(poll_->createReply(QStringLiteral("[]")));
        poll_.reset();
    }
}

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
    auto move = makeMove(windowId, frame, patience);
    if (!available_.load()) {
        answerMove(move, MoveAnswer{MoveOutcome::unavailable, std::nullopt});
        return move;
    }
    const auto patienceMs = std::chrono::duration_cast<std::chrono::milliseconds>(patience);
    std::lock_guard lock(mutex_);
    const int seq = nextSeq_++;
    moves_.insert(seq, move);
    QJsonObject command = frameCommand(windowId, frame);
    command.insert(QStringLiteral("op"), QStringLiteral("move"));
    command.insert(QStringLiteral("seq"), seq);
    command.insert(QStringLiteral("quiet"), qint64(options_.quiet.count()));
    command.insert(QStringLiteral("unmoved"), qint64(options_.unmoved.count()));
    command.insert(QStringLiteral("hold"), qint64(options_.hold.count()));
    // The script answers a little before the caller stops waiting, so that its word on where
    // the frame stands still arrives.
    command.insert(QStringLiteral("timeout"),
                   qint64(std::max<qint64>(1, patienceMs.count() * 9 / 10)));
    commands_.append(command);
    flushLocked();
    return move;
}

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
    bus_.send(
        poll_->createReply(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact))));
    poll_.reset();
    unpolledSince_ = std::chrono::steady_clock::now();
}

void KWinBridge::heartbeat()
{
    {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (poll_ && now - pollSince_ > options_.pollPatience) {
            bus_.send(poll_->createReply(QStringLiteral("[]")));
            poll_.reset();
            unpolledSince_ = now;
        }
        // A running script always has a Poll waiting here but for a moment: one that has not
        // asked for so long was stopped by KWin, or never started.
        if (!loaded_ || poll_ || now - unpolledSince_ <= options_.silence) {
            return;
        }
        qCInfo(kwinLog,
               "The window script has stopped asking for work; windows are out of reach "
               "until it is loaded again.");
        loaded_ = false;
        ++generation_;
    }
    setAvailable(false);
}

bool KWinBridge::isAvailable()
{
    if (available_.load()) {
        return true;
    }
    reloadIfDue();
    return false;
}

void KWinBridge::reloadIfDue()
{
    {
        std::lock_guard lock(mutex_);
        if (!wanted_ || loaded_ || reloadQueued_
            || std::chrono::steady_clock::now() - lastLoad_ < options_.reloadSpacing) {
            return;
        }
        reloadQueued_ = true;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard lock(mutex_);
                reloadQueued_ = false;
                if (!wanted_ || loaded_) {
                    return;
                }
            }
            qCInfo(kwinLog, "Loading the window script again.");
            load();
        },
        Qt::QueuedConnection);
}

void KWinBridge::received(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    const quint64 generation = arguments.value(0).toString().toULongLong();
    const QString member = message.member();
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) {
            // A script of an earlier load, still running in a KWin that did not unload it.
            if (member == QLatin1String("Poll")) {
                bus_.send(message.createReply(QStringLiteral("[]")));
            }
            return;
        }
        if (member == QLatin1String("Poll")) {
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
    const QJsonObject data =
        QJsonDocument::fromJson(arguments.value(1).toString().toUtf8()).object();
    if (member == QLatin1String("All")) {
        handleAll(data);
    } else if (member == QLatin1String("Windows")) {
        handleWindows(data);
    } else if (member == QLatin1String("Removed")) {
        handleRemoved(data);
    } else if (member == QLatin1String("Screens")) {
        handleScreens(data);
    } else if (member == QLatin1String("Moved")) {
        handleMoved(data);
    } else if (member == QLatin1String("Done")) {
        std::lock_guard lock(mutex_);
        framesDone_.insert(data.value(QLatin1String("seq")).toInt(), true);
        changed_.notify_all();
    }
}

void KWinBridge::handleAll(const QJsonObject &data)
{
    {
        std::lock_guard lock(mutex_);
        api_ = data.value(QLatin1String("api")).toInt();
        windows_.clear();
        stacking_.clear();
        for (const QJsonValue &value : data.value(QLatin1String("windows")).toArray()) {
            const QJsonObject o = value.toObject();
            const BridgeWindow window = windowOf(o);
            windows_.insert(window.id, window);
            stacking_.insert(window.id, o.value(QLatin1String("so")).toInt());
        }
        screensReported_ = data.value(QLatin1String("screens")).toArray();
        rebuildLocked(true, true);
        // The script has read the file: it is not needed any more.
        if (folder_) {
            QFile::remove(
                folder_->filePath(QStringLiteral("ostrel-bridge-%1.js").arg(generation_)));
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
}

void KWinBridge::handleWindows(const QJsonObject &data)
{
    bool structural = false;
    {
        std::lock_guard lock(mutex_);
        for (const QJsonValue &value : data.value(QLatin1String("windows")).toArray()) {
            const QJsonObject o = value.toObject();
            BridgeWindow window = windowOf(o);
            const int order = o.value(QLatin1String("so")).toInt();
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
}

void KWinBridge::handleRemoved(const QJsonObject &data)
{
    {
        std::lock_guard lock(mutex_);
        const QString id = data.value(QLatin1String("id")).toString();
        if (!windows_.remove(id)) {
            return;
        }
        stacking_.remove(id);
        rebuildLocked(true, false);
    }
    postSignals(true, false);
}

void KWinBridge::handleScreens(const QJsonObject &data)
{
    {
        std::lock_guard lock(mutex_);
        screensReported_ = data.value(QLatin1String("screens")).toArray();
        rebuildLocked(false, true);
    }
    postSignals(false, true);
}

void KWinBridge::outputDevicesChanged()
{
    {
        std::lock_guard lock(mutex_);
        rebuildLocked(false, true);
    }
    postSignals(false, true);
}

void KWinBridge::handleMoved(const QJsonObject &data)
{
    std::shared_ptr<BridgeMove> move;
    MoveAnswer answer;
    {
        std::lock_guard lock(mutex_);
        move = moves_.take(data.value(QLatin1String("seq")).toInt());
        if (!move) {
            return;
        }
        answer.outcome = outcomeOf(data.value(QLatin1String("outcome")).toString());
        const QJsonValue frame = data.value(QLatin1String("frame"));
        if (frame.isObject()) {
            answer.frame = rectOf(frame.toObject(), "x", "y", "w", "h");
            // Where the move left the window is in the next snapshot, whatever report of the
            // window is still on its way.
            const auto it = windows_.find(move->windowId);
            if (it != windows_.end() && it->frame != *answer.frame) {
                it->frame = *answer.frame;
                rebuildLocked(false, false);
            }
        }
    }
    answerMove(move, answer);
}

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
        for (const QJsonValue &value : std::as_const(screensReported_)) {
            const QJsonObject s = value.toObject();
            BridgeOutput output;
            output.name = s.value(QLatin1String("name")).toString();
            output.geometry = rectOf(s, "x", "y", "w", "h");
            output.workArea = rectOf(s, "ax", "ay", "aw", "ah");
            output.scale = s.value(QLatin1String("scale")).toDouble(1.0);
            output.pixelWidth = s.value(QLatin1String("pw")).toInteger();
            output.pixelHeight = s.value(QLatin1String("ph")).toInteger();
            // KWin 6 lists its outputs in their order, the first being the primary one.
            output.primary = !output.name.isEmpty() && s.value(QLatin1String("index")).toInt() == 0;
            const auto device =
                std::find_if(devices.begin(), devices.end(), [&](const OutputDevice &d) {
                    return output.name.isEmpty() ? sameArea(d.geometry, output.geometry)
                                                 : d.name == output.name;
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
                output.name =
                    QStringLiteral("screen-%1").arg(s.value(QLatin1String("index")).toInt());
            }
            list.append(output);
        }
        // Exactly one is primary while there is any.
        const auto primaries = std::count_if(list.begin(), list.end(),
                                             [](const BridgeOutput &o) { return o.primary; });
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
