#include "system/gnome/GnomeBridge.h"

#include "system/gnome/GnomeLog.h"
#include "system/gnome/MutterDisplayConfig.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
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

const QString shellService = QStringLiteral("org.gnome.Shell");

// A frame as the extension writes it: four numbers, x, y, width and height. Anything else is
// none.
std::optional<RectD> frameOf(const QJsonArray &a, qsizetype from = 0)
{
    if (a.size() != from + 4) {
        return std::nullopt;
    }
    double n[4];
    for (qsizetype i = 0; i < 4; ++i) {
        const QJsonValue value = a.at(from + i);
        if (!value.isDouble() || !std::isfinite(value.toDouble())
            || std::abs(value.toDouble()) > 1e7) {
            return std::nullopt;
        }
        n[i] = value.toDouble();
    }
    if (n[2] < 0 || n[3] < 0) {
        return std::nullopt;
    }
    return RectD{n[0], n[1], n[2], n[3]};
}

RectD rectOf(const QJsonValue &value)
{
    return frameOf(value.toArray()).value_or(RectD{});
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

// The extension's signals, Mutter's and the bus's word on the names, taken on the bridge's own
// thread. Each signal goes on with the connection that sent it, which the bridge weighs.
class GnomeReceiver : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    explicit GnomeReceiver(GnomeBridge &bridge)
        : bridge_(bridge)
    {
    }

public slots:
    void changed(const QString &generation, const QString &what, qulonglong revision)
    {
        if (what == QLatin1String("monitors") || what == QLatin1String("workareas")) {
            bridge_.outputsChangedReceived(from(), generation);
        } else {
            bridge_.windowsChangedReceived(from(), generation, revision);
        }
    }
    void frames(const QString &generation, qulonglong sequence, const QString &json)
    {
        bridge_.framesReceived(from(), generation, sequence, json);
    }
    void moved(const QString &generation, qulonglong sequence, const QString &json)
    {
        bridge_.movedReceived(from(), generation, sequence, json);
    }
    void monitorsChanged() { bridge_.monitorsChangedReceived(from()); }
    void ownerChanged(const QString &, const QString &, const QString &)
    {
        bridge_.ownersChanged();
    }

private:
    // The unique name of the connection that sent the signal being taken.
    QString from() const { return calledFromDBus() ? message().service() : QString(); }

    GnomeBridge &bridge_;
};

GnomeBridge::GnomeBridge(QDBusConnection sessionBus)
    : bus_(std::move(sessionBus))
    , debugLines_(gnomeLog().isDebugEnabled())
{
    snapshot_ = std::make_shared<BridgeSnapshot>();
    thread_.setObjectName(QStringLiteral("ostrel-gnome-bridge"));
    receiver_ = new GnomeReceiver(*this);
    if (bus_.isConnected()) {
        // Whoever holds the extension's name is weighed against whoever holds the Shell's.
        for (const QString &name : {ShellExtension::service, shellService}) {
            auto *watcher = new QDBusServiceWatcher(
                name, bus_, QDBusServiceWatcher::WatchForOwnerChange, receiver_);
            connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, receiver_,
                    &GnomeReceiver::ownerChanged);
        }
    }
    receiver_->moveToThread(&thread_);
    thread_.start();
    if (bus_.isConnected()) {
        // Sent by the extension to the programs it let in; which connection sent each is
        // weighed when it arrives.
        const auto listen = [this](const QString &service, const QString &path,
                                   const QString &interface, const QString &name,
                                   const char *slot) {
            bus_.connect(service, path, interface, name, receiver_, slot);
        };
        listen(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
               QStringLiteral("Changed"), SLOT(changed(QString, QString, qulonglong)));
        listen(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
               QStringLiteral("Frames"), SLOT(frames(QString, qulonglong, QString)));
        listen(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
               QStringLiteral("Moved"), SLOT(moved(QString, qulonglong, QString)));
        listen(DisplayConfig::service, DisplayConfig::path, DisplayConfig::interface,
               QStringLiteral("MonitorsChanged"), SLOT(monitorsChanged()));
    }
}

GnomeBridge::~GnomeBridge()
{
    if (bus_.isConnected()) {
        for (const auto &[name, slot] :
             {std::pair{QStringLiteral("Changed"), SLOT(changed(QString, QString, qulonglong))},
              std::pair{QStringLiteral("Frames"), SLOT(frames(QString, qulonglong, QString))},
              std::pair{QStringLiteral("Moved"), SLOT(moved(QString, qulonglong, QString))}}) {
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
    QMetaObject::invokeMethod(receiver_, [this] { ownersChanged(); });
    changed_.wait_for(lock, timeout, [&] { return greetings_ != greetings; });
    return available_.load();
}

QString GnomeBridge::trustedShell() const
{
    std::lock_guard lock(mutex_);
    return trusted_;
}

QString GnomeBridge::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}

QDBusMessage GnomeBridge::callShell(const QString &method, const QList<QVariant> &arguments,
                                    int timeoutMs) const
{
    const QString shell = trustedShell();
    if (shell.isEmpty()) {
        return QDBusMessage::createError(QDBusError::ServiceUnknown,
                                         QStringLiteral("No GNOME Shell runs the extension."));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(shell, ShellExtension::path,
                                                       ShellExtension::interface, method);
    call.setArguments(arguments);
    return bus_.call(call, QDBus::Block, timeoutMs);
}

bool GnomeBridge::believed(const QString &sender, const QString &generation) const
{
    std::lock_guard lock(mutex_);
    return !sender.isEmpty() && sender == trusted_ && generation == generation_;
}

void GnomeBridge::log(QtMsgType type, const QString &line)
{
    if (type == QtDebugMsg && !debugLines_) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [type, line] {
            if (type == QtDebugMsg) {
                qCDebug(gnomeLog).noquote() << line;
            } else {
                qCWarning(gnomeLog).noquote() << line;
            }
        },
        Qt::QueuedConnection);
}

std::optional<QJsonDocument> GnomeBridge::parsedReport(const QString &json, const char *what,
                                                       Shape shape)
{
    if (json.size() > maxReportBytes) {
        log(QtWarningMsg,
            QStringLiteral("GNOME Shell's report of %1 was refused: it is %2 "
                           "characters long, more than %3.")
                .arg(QLatin1String(what))
                .arg(json.size())
                .arg(maxReportBytes));
        return std::nullopt;
    }
    QJsonParseError error;
    QJsonDocument report = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError
        || (shape == Shape::object ? !report.isObject() : !report.isArray())) {
        log(QtWarningMsg,
            QStringLiteral("GNOME Shell's report of %1 was refused: it is no report "
                           "of the kind the extension writes.")
                .arg(QLatin1String(what)));
        return std::nullopt;
    }
    return report;
}

bool GnomeBridge::tooMany(qsizetype count, qsizetype most, const char *what)
{
    if (count <= most) {
        return false;
    }
    log(QtWarningMsg,
        QStringLiteral("GNOME Shell's report of %1 was refused: it holds %2 of them, more than %3.")
            .arg(QLatin1String(what))
            .arg(count)
            .arg(most));
    return true;
}

// The owner of the extension's name or of the Shell's changed: the extension came, went or was
// turned off and on again, the Shell restarted, or another program took the name.
void GnomeBridge::ownersChanged()
{
    QDBusConnectionInterface *names = bus_.interface();
    const QString extension =
        names ? names->serviceOwner(ShellExtension::service).value() : QString();
    const QString shell = names ? names->serviceOwner(shellService).value() : QString();
    Reach reach = Reach::absent;
    if (extension.isEmpty()) {
        if (available_.load()) {
            log(QtDebugMsg, QStringLiteral("The Ostrel extension left the session bus."));
        }
    } else if (extension != shell) {
        reach = Reach::squatted;
        bool warn = false;
        {
            std::lock_guard lock(mutex_);
            warn = std::exchange(squatter_, extension) != extension;
        }
        if (warn) {
            log(QtWarningMsg,
                QStringLiteral("Another program than GNOME Shell (process %1) holds the name of "
                               "Ostrel's extension on the session bus; it is not believed, and "
                               "windows are out of reach until GNOME Shell's extension answers.")
                    .arg(names->servicePid(extension).value()));
        }
    } else {
        greet(extension);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        trusted_.clear();
    }
    setAvailable(false, reach);
    {
        std::lock_guard lock(mutex_);
        ++greetings_;
    }
    changed_.notify_all();
}

void GnomeBridge::greet(const QString &shell)
{
    {
        std::lock_guard lock(mutex_);
        trusted_ = shell;
        squatter_.clear();
    }
    const QDBusMessage hello = enterExtension(bus_, shell, readCallMs);
    Reach reach = Reach::absent;
    if (hello.type() == QDBusMessage::ReplyMessage) {
        const quint32 version = hello.arguments().value(0).toUInt();
        reach = version == ShellExtension::interfaceVersion ? Reach::answering : Reach::outdated;
        if (reach == Reach::outdated) {
            log(QtWarningMsg,
                QStringLiteral("The Ostrel extension GNOME Shell has loaded speaks "
                               "version %1 of its interface, this program %2; it "
                               "changes at the next login.")
                    .arg(version)
                    .arg(ShellExtension::interfaceVersion));
        }
    } else if (hello.errorName() == ShellExtension::accessDenied) {
        reach = Reach::refused;
        log(QtWarningMsg,
            QStringLiteral("The Ostrel extension in GNOME Shell does not let this program in."));
    } else if (hello.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        // An extension from before the way in that this program takes.
        reach = Reach::outdated;
        log(QtWarningMsg,
            QStringLiteral("The Ostrel extension GNOME Shell has loaded speaks an "
                           "older interface than this program's %1; it changes at "
                           "the next login.")
                .arg(ShellExtension::interfaceVersion));
    }
    if (reach == Reach::answering) {
        const QString generation = hello.arguments().value(2).toString();
        bool another = false;
        {
            std::lock_guard lock(mutex_);
            another = generation != generation_;
        }
        // Moves sent to an earlier generation have nobody left to answer them.
        if (another && available_.load()) {
            setAvailable(false, Reach::absent);
        }
        {
            std::lock_guard lock(mutex_);
            if (another) {
                forgetLocked();
                generation_ = generation;
            }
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

void GnomeBridge::forgetLocked()
{
    windows_.clear();
    frameSequence_.clear();
    outputs_.clear();
    readRevision_ = 0;
    rebuildLocked(true);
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
    lastRead_ = std::chrono::steady_clock::now();
    const QDBusMessage reply = callShell(QStringLiteral("Windows"), {}, readCallMs);
    const auto failed = [this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return false;
    };
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log(QtDebugMsg, QStringLiteral("The windows could not be read: ") + reply.errorMessage());
        return failed();
    }
    const std::optional<QJsonDocument> report =
        parsedReport(reply.arguments().value(0).toString(), "its windows", Shape::object);
    if (!report) {
        return failed();
    }
    const QJsonObject answer = report->object();
    if (!answer.value(QLatin1String("windows")).isArray()
        || !answer.value(QLatin1String("stacking")).isArray()
        || !answer.value(QLatin1String("generation")).isString()) {
        log(QtWarningMsg,
            QStringLiteral("GNOME Shell's report of its windows was refused: it "
                           "holds no list of windows."));
        return failed();
    }
    const QJsonArray listed = answer.value(QLatin1String("windows")).toArray();
    if (tooMany(listed.size(), maxReportWindows, "its windows")) {
        return failed();
    }
    if (answer.value(QLatin1String("generation")).toString() != generation()) {
        // Turned off and on again since the greeting: the new generation is greeted anew.
        QMetaObject::invokeMethod(
            receiver_, [this] { ownersChanged(); }, Qt::QueuedConnection);
        return failed();
    }
    const quint64 sequence = quint64(answer.value(QLatin1String("sequence")).toInteger());
    const quint64 revision = quint64(answer.value(QLatin1String("revision")).toInteger());
    QHash<QString, BridgeWindow> byId;
    for (const QJsonValue value : listed) {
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
        readRevision_ = std::max(readRevision_, revision);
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
    lastRead_ = std::chrono::steady_clock::now();
    const QString shell = trustedShell();
    const std::optional<QList<MutterMonitor>> monitors =
        shell.isEmpty() ? std::nullopt : readMutterMonitors(bus_, shell, readCallMs);
    QStringList connectors;
    for (const MutterMonitor &monitor : monitors.value_or(QList<MutterMonitor>())) {
        connectors.append(monitor.connector);
    }
    const QDBusMessage reply = callShell(QStringLiteral("Monitors"), {connectors}, readCallMs);
    const auto failed = [this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return false;
    };
    if (!monitors || reply.type() != QDBusMessage::ReplyMessage) {
        log(QtDebugMsg, QStringLiteral("The monitors could not be read: ") + reply.errorMessage());
        return failed();
    }
    const std::optional<QJsonDocument> report =
        parsedReport(reply.arguments().value(0).toString(), "its monitors", Shape::list);
    if (!report) {
        return failed();
    }
    const QJsonArray shown = report->array();
    if (tooMany(std::max(shown.size(), monitors->size()), maxReportOutputs, "its monitors")) {
        return failed();
    }
    QList<BridgeOutput> outputs;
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

void GnomeBridge::windowsChangedReceived(const QString &sender, const QString &generation,
                                         quint64 revision)
{
    if (!believed(sender, generation)) {
        // The trusted Shell with a generation this bridge has not greeted: it was turned off and
        // on again, and the bus's word of that is still on its way.
        if (sender == trustedShell() && !sender.isEmpty()) {
            ownersChanged();
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // A read after the change holds it already.
        if (revision <= readRevision_) {
            return;
        }
        windowsStale_ = true;
    }
    scheduleRead();
}

void GnomeBridge::outputsChangedReceived(const QString &sender, const QString &generation)
{
    if (!believed(sender, generation)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        outputsStale_ = true;
    }
    scheduleRead();
}

void GnomeBridge::monitorsChangedReceived(const QString &sender)
{
    if (sender.isEmpty() || sender != trustedShell()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        outputsStale_ = true;
    }
    scheduleRead();
}

// Reports come in bursts (a window comes, takes the focus, is restacked) and may come without
// end (a title that changes every moment): one read follows a burst, and reads stay
// `readSpacing` apart.
void GnomeBridge::scheduleRead()
{
    if (readScheduled_) {
        return;
    }
    readScheduled_ = true;
    const auto since = std::chrono::steady_clock::now() - lastRead_;
    const auto wait = since >= readSpacing
        ? std::chrono::milliseconds(0)
        : std::chrono::ceil<std::chrono::milliseconds>(readSpacing - since);
    QTimer::singleShot(wait, receiver_, [this] { readWhatIsStale(); });
}

void GnomeBridge::readWhatIsStale()
{
    readScheduled_ = false;
    bool windows = false;
    bool outputs = false;
    {
        std::lock_guard lock(mutex_);
        windows = windowsStale_;
        outputs = outputsStale_;
        if (!available_.load()) {
            windowsStale_ = false;
            outputsStale_ = false;
            windows = outputs = false;
        }
    }
    if (windows) {
        readWindows();
    }
    if (outputs) {
        readOutputs();
    }
    changed_.notify_all();
}

void GnomeBridge::framesReceived(const QString &sender, const QString &generation, quint64 sequence,
                                 const QString &json)
{
    if (!believed(sender, generation)) {
        return;
    }
    const std::optional<QJsonDocument> report = parsedReport(json, "frames", Shape::list);
    if (!report) {
        return;
    }
    const QJsonArray frames = report->array();
    if (tooMany(frames.size(), maxReportWindows, "frames")) {
        return;
    }
    std::lock_guard lock(mutex_);
    bool any = false;
    for (const QJsonValue value : frames) {
        const QJsonArray entry = value.toArray();
        const std::optional<RectD> frame = frameOf(entry, 1);
        if (!frame || !entry.at(0).isDouble()) {
            continue;
        }
        const QString id = idOf(entry.at(0));
        for (BridgeWindow &window : windows_) {
            if (window.id == id && frameSequence_.value(id) < sequence) {
                window.frame = *frame;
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
    // Something changed and is to be read: that read goes now and is waited for, so that a
    // window that has just appeared is there.
    if (windowsStale_ || outputsStale_) {
        QMetaObject::invokeMethod(
            receiver_, [this] { readWhatIsStale(); }, Qt::QueuedConnection);
    }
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
        QDBusMessage::createMethodCall(trustedShell(), ShellExtension::path,
                                       ShellExtension::interface, QStringLiteral("MoveResize"));
    call.setArguments(
        {QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)), timeoutMs});
    log(QtDebugMsg,
        QStringLiteral("Sending %1 moves to the Shell, waiting %2 ms at most")
            .arg(batch.size())
            .arg(timeoutMs));
    auto *watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call, int(timeoutMs) + readCallMs), receiver_);
    connect(watcher, &QDBusPendingCallWatcher::finished, receiver_, [this, watcher, tokens] {
        moveCallEnded(watcher->reply(), tokens);
        watcher->deleteLater();
    });
}

void GnomeBridge::movedReceived(const QString &sender, const QString &generation, quint64 sequence,
                                const QString &json)
{
    if (!believed(sender, generation)) {
        return;
    }
    const std::optional<QJsonDocument> report = parsedReport(json, "a move", Shape::object);
    if (!report) {
        return;
    }
    const QJsonObject answer = report->object();
    const quint64 token = quint64(answer.value(QLatin1String("token")).toInteger());
    MoveAnswer moved{outcomeOf(answer.value(QLatin1String("ending")).toString()), std::nullopt};
    log(QtDebugMsg,
        QStringLiteral("Move of window %1 answered: %2")
            .arg(idOf(answer.value(QLatin1String("id"))),
                 answer.value(QLatin1String("ending")).toString()));
    moved.frame = frameOf(answer.value(QLatin1String("frame")).toArray());
    if (moved.frame) {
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
    const std::optional<QJsonDocument> report = reply.type() == QDBusMessage::ReplyMessage
        ? parsedReport(reply.arguments().value(0).toString(), "moves", Shape::object)
        : std::nullopt;
    const QJsonObject answer = report ? report->object() : QJsonObject();
    // An earlier generation's answer (the extension was turned off and on meanwhile) says
    // nothing of where the windows stand now.
    if (report && answer.value(QLatin1String("generation")).toString() == generation()) {
        for (const QJsonValue value : answer.value(QLatin1String("results")).toArray()) {
            const QJsonObject result = value.toObject();
            MoveAnswer moved{outcomeOf(result.value(QLatin1String("ending")).toString()),
                             std::nullopt};
            moved.frame = frameOf(result.value(QLatin1String("frame")).toArray());
            answerToken(quint64(result.value(QLatin1String("token")).toInteger()), moved);
        }
    } else if (reply.type() != QDBusMessage::ReplyMessage) {
        log(QtDebugMsg, QStringLiteral("A move went unanswered: ") + reply.errorMessage());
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
