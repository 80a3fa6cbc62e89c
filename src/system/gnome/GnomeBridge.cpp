/*
 * Links the program to its GNOME Shell extension over the session bus. It decides which bus
 * connection to believe, reads windows and monitors into shared snapshots, and sends window moves
 * and passes on their answers. A GnomeReceiver on the bridge's own thread takes every signal and
 * name-owner change and hands it to the bridge along with the sending connection. `ownersChanged`
 * and `greet` set the trusted connection and the extension's generation, and `believed` checks
 * each later signal against both. Reads rebuild `snapshot_` under `mutex_` and wake `changed_`,
 * which `start` and `snapshot` wait on from other threads. Moves are queued by `beginMove`,
 * batched into one MoveResize call by `flushMoves`, and answered at most once per token through
 * `answerToken`.
 */
#include "system/gnome/GnomeBridge.h"

#include "system/gnome/GnomeLog.h"
#include "system/gnome/ExtensionTexts.h"
#include "system/gnome/MutterDisplayConfig.h"
#include "system/wayland/BridgeReport.h"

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

// The extension's name is believed only when the connection holding it also holds this name (see
// `ownersChanged`).
const QString shellService = QStringLiteral("org.gnome.Shell");

// The longest text of a window the program takes (a title, an id).
constexpr qsizetype textLimit = 4096;
// Mutter numbers windows from 1 up, with 64 bits; JSON holds whole numbers exactly up to 2^53.
constexpr qint64 largestWindowId = qint64(1) << 53;

// A frame as the extension writes it: four numbers, x, y, width and height, the size not
// negative. Anything else is none.
std::optional<RectD> frameOf(const QJsonValue &value)
{
    // `toArray` of a non-array is empty, so the size test refuses it as well.
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 4) {
        return std::nullopt;
    }
    double n[4];
    for (qsizetype i = 0; i < 4; ++i) {
        // Each number must be a finite JSON number within ±1e7. For example, [0, 0, 800, 600]
        // passes, while [0, 0, "800", 600] or [1e8, 0, 1, 1] gives none.
        if (!a.at(i).isDouble() || !std::isfinite(a.at(i).toDouble())
            || std::abs(a.at(i).toDouble()) > 1e7) {
            return std::nullopt;
        }
        n[i] = a.at(i).toDouble();
    }
    // A position may be negative, but a size may not; a zero size passes.
    if (n[2] < 0 || n[3] < 0) {
        return std::nullopt;
    }
    return RectD{n[0], n[1], n[2], n[3]};
}

// A window's id as the extension writes it; none for anything else.
std::optional<QString> idOf(const QJsonValue &value)
{
    // A non-number reads as -1 and fails the lower bound. 12 gives "12", while 12.5, 0 and 2^53 +
    // 2 give none.
    const double id = value.toDouble(-1);
    if (!value.isDouble() || id < 1 || id > double(largestWindowId) || id != std::floor(id)) {
        return std::nullopt;
    }
    // The whole-number check above makes the cast exact, and the id is kept as decimal text.
    return QString::number(qint64(id));
}

// The Shell's app id names a desktop entry ("org.gnome.Terminal.desktop"); one it made of a
// window alone ("window:12") names nothing.
QString appIdOf(const QString &shellAppId)
{
    // "window:12" gives an empty id, "org.gnome.Terminal.desktop" gives "org.gnome.Terminal", and
    // an id without the suffix passes unchanged.
    if (shellAppId.startsWith(QLatin1String("window:"))) {
        return {};
    }
    QString id = shellAppId;
    if (id.endsWith(QLatin1String(".desktop"))) {
        // 8 is the length of ".desktop".
        id.chop(8);
    }
    return id;
}

// One window of the extension's list, read by the types the extension writes; absent, with
// `why`, when any field is of another type.
std::optional<BridgeWindow> windowOf(const QJsonValue &value, QString &why)
{
    // Failures of fields read through the report are collected in it. `id` and `frame` are read
    // beside it and added by `fail`, so the one check at the end covers every field.
    BridgeReport r(value, QStringLiteral("a window"));
    BridgeWindow w;
    const std::optional<QString> id = idOf(value.toObject().value(QLatin1String("id")));
    // Mutter says -1 (or 0) where it knows no process.
    w.pid = qint32(std::max<qint64>(r.integer("pid", -1, std::numeric_limits<qint32>::max()), 0));
    w.appId = appIdOf(r.text("shellAppId", false, textLimit));
    w.gtkApplicationId = r.text("gtkApplicationId", false, textLimit);
    w.windowClass = r.text("wmClass", false, textLimit);
    w.instance = r.text("wmClassInstance", false, textLimit);
    w.title = r.text("title", false, textLimit);
    w.type = windowTypeNamed(r.text("type", false, 64));
    // Only whether the window names a parent matters; 0, the default, means none.
    w.transient = r.integer("transientFor", 0, largestWindowId) != 0;
    w.skipTaskbar = r.flag("skipTaskbar");
    w.minimized = r.flag("minimized");
    w.fullScreen = r.flag("fullscreen");
    w.maximized = r.flag("maximized");
    // A window without `onActiveWorkspace` counts as on the current desktop, since that flag
    // defaults to true. A window on all workspaces counts as on it whatever the first flag says.
    w.onCurrentDesktop = r.flag("onActiveWorkspace", true) || r.flag("onAllWorkspaces");
    w.opacity = r.number("opacity", 1.0, 1.0);
    const std::optional<RectD> frame = frameOf(value.toObject().value(QLatin1String("frame")));
    // A missing id or frame fails the whole window rather than taking a default, since the window
    // could be neither placed nor moved.
    if (!id) {
        r.fail(QStringLiteral("no window id"));
    }
    if (!frame) {
        r.fail(QStringLiteral("no frame"));
    }
    if (!r.ok()) {
        why = r.problem();
        return std::nullopt;
    }
    // Both values are present here, because a missing one made `r.ok()` false above.
    w.id = *id;
    w.frame = *frame;
    return w;
}

// Maps the extension's ending words to outcomes. "not-awaited" also counts as a time-out, and any
// other word gives none, which `moveAnswerOf` refuses.
std::optional<MoveOutcome> outcomeOf(const QString &ending)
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
    if (ending == QLatin1String("timed-out") || ending == QLatin1String("not-awaited")) {
        return MoveOutcome::timedOut;
    }
    return std::nullopt;
}

// True when both lists hold the same windows in the same order, equal in every field but the
// frame. `readWindows` uses it to tell a frames-only change from a structural one.
bool sameButFrames(const QList<BridgeWindow> &a, const QList<BridgeWindow> &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Copying b's frame into a copy of a's window makes the comparison ignore frames only.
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
    // Monitor and work-area changes go to outputs. Every other kind of change is taken as a window
    // change, with its revision.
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
    // The arguments are ignored: `ownersChanged` asks the bus afresh who holds each name.
    void ownerChanged(const QString &, const QString &, const QString &)
    {
        bridge_.ownersChanged();
    }

private:
    // The unique name of the connection that sent the signal being taken.
    QString from() const { return calledFromDBus() ? message().service() : QString(); }

    GnomeBridge &bridge_;
};

// The receiver is made on this thread and the watchers are parented to it. The receiver then moves
// to `thread_`, taking the watchers with it, and the bus signals are connected after the move.
GnomeBridge::GnomeBridge(QDBusConnection sessionBus, const QString &waylandSocket,
                         std::chrono::milliseconds holdMoves)
    : bus_(std::move(sessionBus))
    , holdMoves_(holdMoves)
    , compositor_(waylandSocket)
{
    // An empty snapshot exists from the start, so `snapshot_` is not null before the first read.
    snapshot_ = std::make_shared<BridgeSnapshot>();
    thread_.setObjectName(QStringLiteral("ostrel-gnome-bridge"));
    receiver_ = new GnomeReceiver(*this);
    if (bus_.isConnected()) {
        // Whoever holds the extension's name is weighed against whoever holds the Shell's.
        for (const QString &name : {ShellExtension::service, shellService}) {
            // Parented to the receiver, each watcher moves to the bridge's thread with it and goes
            // with it when the receiver is ended.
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
        // Comes from Mutter's DisplayConfig rather than the extension and carries no generation;
        // `monitorsChangedReceived` weighs only its sender.
        listen(DisplayConfig::service, DisplayConfig::path, DisplayConfig::interface,
               QStringLiteral("MonitorsChanged"), SLOT(monitorsChanged()));
    }
}

// The bus signals are disconnected before the receiver is ended, so none is delivered to it on its
// way out. Then every move still waiting is handed to `setAvailable` as unavailable.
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
    // `std::exchange` clears `receiver_` as the receiver is handed over.
    endReceiver(thread_, std::exchange(receiver_, nullptr));
    setAvailable(false, Reach::absent);
}

bool GnomeBridge::start(std::chrono::milliseconds timeout)
{
    if (!bus_.isConnected()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // Read under the lock before the request is posted, so a greeting that lands first still
    // changes the count and ends the wait.
    const quint64 greetings = greetings_;
    // The receiver lives on the bridge's thread, so the names are weighed there, not on the
    // caller's thread.
    QMetaObject::invokeMethod(receiver_, [this] { ownersChanged(); });
    changed_.wait_for(lock, timeout, [&] { return greetings_ != greetings; });
    // False when the timeout passed before any greeting, or when the greeting did not end with an
    // answering extension.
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

// Addresses the trusted connection's unique name rather than the well-known one, so the call goes
// to the connection that was greeted. With nothing trusted, it returns a ServiceUnknown error
// without touching the bus.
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
    // Blocks the calling thread for up to `timeoutMs`.
    return bus_.call(call, QDBus::Block, timeoutMs);
}

// A signal counts only from the trusted connection and with the greeted generation. An empty
// sender, meaning a call not made from the bus, never counts.
bool GnomeBridge::believed(const QString &sender, const QString &generation) const
{
    std::lock_guard lock(mutex_);
    return !sender.isEmpty() && sender == trusted_ && generation == generation_;
}

// A report of the extension, within the bounds and of the shape it writes; none, with a warning,
// for anything else.
std::optional<QJsonValue> GnomeBridge::parsedReport(const QString &json, const char *what,
                                                    Shape shape)
{
    QString why;
    std::optional<QJsonValue> report = BridgeReport::parse(json, &why);
    // Valid JSON of the wrong kind is refused as well, such as an object where a list of frames
    // was expected.
    if (report && (shape == Shape::object ? !report->isObject() : !report->isArray())) {
        why =
            shape == Shape::object ? QStringLiteral("not an object") : QStringLiteral("not a list");
        report.reset();
    }
    if (!report) {
        refused(what, why);
    }
    return report;
}

void GnomeBridge::refused(const char *what, const QString &why)
{
    giveBackLater(receiver_);
    logLater(
        QtWarningMsg, gnomeLog,
        QStringLiteral("GNOME Shell's report of %1 was refused: %2").arg(QLatin1String(what), why));
}

// The owner of the extension's name or of the Shell's changed: the extension came, went or was
// turned off and on again, the Shell restarted, or another program took the name.
void GnomeBridge::ownersChanged()
{
    // Reads both owners now rather than taking the watcher's arguments, so changes arriving in any
    // order lead to one decision. No extension owner gives absent. An extension owner other than
    // the Shell's gives squatted, as does a shared owner that `compositor_` does not confirm.
    // Otherwise the owner is greeted.
    QDBusConnectionInterface *names = bus_.interface();
    const QString extension =
        names ? names->serviceOwner(ShellExtension::service).value() : QString();
    const QString shell = names ? names->serviceOwner(shellService).value() : QString();
    Reach reach = Reach::absent;
    QString why;
    if (extension.isEmpty()) {
        // Logged only when the bridge was available, so repeated absence stays quiet.
        if (available_.load()) {
            logLater(QtDebugMsg, gnomeLog,
                     QStringLiteral("The Ostrel extension left the session bus."));
        }
    } else if (extension != shell) {
        reach = Reach::squatted;
        warnOfSquatter(extension,
                       QStringLiteral("Another program than GNOME Shell (process %1) holds the "
                                      "name of Ostrel's extension on the session bus")
                           .arg(names->servicePid(extension).value()));
    } else if (!compositor_.owns(bus_, shell, &why)) {
        // GNOME Shell's name too was taken while the Shell was gone.
        reach = Reach::squatted;
        warnOfSquatter(extension,
                       QStringLiteral("Another program than GNOME Shell holds org.gnome.Shell and "
                                      "the name of Ostrel's extension on the session bus (%1)")
                           .arg(why));
    } else {
        // `greet` keeps its own books, including the greeting count and the wake-up.
        greet(extension);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // With nothing trusted, every signal is refused from here on and every `callShell` fails
        // until a later greeting.
        trusted_.clear();
    }
    setAvailable(false, reach);
    {
        std::lock_guard lock(mutex_);
        // Counted after availability is set, so a `start` woken by the count reads the new state.
        ++greetings_;
    }
    changed_.notify_all();
}

// Warns once per squatting connection. The same squatter seen again logs nothing, and a different
// one logs anew. `greet` clears the memory.
void GnomeBridge::warnOfSquatter(const QString &squatter, const QString &who)
{
    bool warn = false;
    {
        std::lock_guard lock(mutex_);
        warn = std::exchange(squatter_, squatter) != squatter;
    }
    if (warn) {
        logLater(QtWarningMsg, gnomeLog,
                 who
                     + QStringLiteral("; it is not believed, and windows are out of reach until "
                                      "GNOME Shell's extension answers."));
    }
}

// Trusts the connection, asks to enter, and sets Reach from the reply. A matching interface
// version gives answering, and another version or an unknown method gives outdated. Access denied
// gives refused, and any other error stays absent.
void GnomeBridge::greet(const QString &shell)
{
    {
        std::lock_guard lock(mutex_);
        // Set before the calls below, since `callShell` addresses them to `trusted_`.
        trusted_ = shell;
        squatter_.clear();
    }
    const QDBusMessage hello = enterExtension(bus_, shell, readCallMs);
    Reach reach = Reach::absent;
    if (hello.type() == QDBusMessage::ReplyMessage) {
        // Reply argument 0 is the interface version; argument 2, read below, is the generation.
        const quint32 version = hello.arguments().value(0).toUInt();
        reach = version == ShellExtension::interfaceVersion ? Reach::answering : Reach::outdated;
        if (reach == Reach::outdated) {
            logLater(QtWarningMsg, gnomeLog,
                     QStringLiteral("The Ostrel extension GNOME Shell has loaded speaks "
                                    "version %1 of its interface, this program %2; it "
                                    "changes at the next login.")
                         .arg(version)
                         .arg(ShellExtension::interfaceVersion));
        }
    } else if (hello.errorName() == ShellExtension::accessDenied) {
        reach = Reach::refused;
        logLater(
            QtWarningMsg, gnomeLog,
            QStringLiteral("The Ostrel extension in GNOME Shell does not let this program in."));
    } else if (hello.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        // An extension from before the way in that this program takes.
        reach = Reach::outdated;
        logLater(QtWarningMsg, gnomeLog,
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
            // A new generation starts the windows, frame sequences and outputs over.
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
            // Each read clears its own flag as it begins.
            windowsStale_ = true;
            outputsStale_ = true;
        }
        // The greeting holds only when both first reads succeed. A failed read leaves Reach
        // absent, not answering.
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
        // Announces both windows and outputs, the same two flags `readWindows` and `readOutputs`
        // each set alone.
        postSignals(true, true);
    }
}

// Needs `mutex_` held. Resetting the read revision to 0 keeps the new generation's first Changed
// revisions from counting as already read. The empty lists are published with a new snapshot
// revision.
void GnomeBridge::forgetLocked()
{
    windows_.clear();
    frameSequence_.clear();
    outputs_.clear();
    readRevision_ = 0;
    rebuildLocked(true);
}

// Going unavailable takes every sent and queued move out under the lock and hands them to
// `answerUnavailable` outside it. Going available touches no move. `reach_` is set before
// availability is published.
void GnomeBridge::setAvailable(bool available, Reach reach)
{
    QHash<quint64, std::shared_ptr<BridgeMove>> unanswered;
    QList<Pending> queued;
    {
        std::lock_guard lock(mutex_);
        if (!available) {
            unanswered = std::exchange(sent_, {});
            queued = std::exchange(queued_, {});
            // These tokens belonged to the moves just taken out.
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

// The stale flag is cleared before the call, so a Changed arriving during the call marks windows
// stale again and is read next time rather than lost.
bool GnomeBridge::readWindows()
{
    {
        std::lock_guard lock(mutex_);
        windowsStale_ = false;
    }
    // `scheduleRead` spaces reads from this moment.
    lastRead_ = std::chrono::steady_clock::now();
    const QDBusMessage reply = callShell(QStringLiteral("Windows"), {}, readCallMs);
    // Waiters on `changed_` are woken even on failure. The flag is already cleared, so a
    // `snapshot` waiting only on this read stops waiting and gets the snapshot it had.
    const auto failed = [this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
        return false;
    };
    if (reply.type() != QDBusMessage::ReplyMessage) {
        logLater(QtDebugMsg, gnomeLog,
                 QStringLiteral("The windows could not be read: ") + reply.errorMessage());
        return failed();
    }
    const std::optional<QJsonValue> data =
        parsedReport(reply.arguments().value(0).toString(), "its windows", Shape::object);
    if (!data) {
        return failed();
    }
    BridgeReport report(*data);
    const QString reported = report.text("generation", true, 64);
    const QJsonArray listed = report.list("windows", ReportBounds::windows);
    const QJsonArray stacking = report.list("stacking", ReportBounds::windows);
    // `sequence` orders this answer against Frames signals and move answers; `revision` orders it
    // against Changed signals.
    const quint64 sequence = quint64(report.integer("sequence", 0, largestWindowId));
    const quint64 revision = quint64(report.integer("revision", 0, largestWindowId));
    QHash<QString, BridgeWindow> byId;
    QString why;
    // The first window of a wrong shape refuses the whole answer, and no part of it is kept.
    for (const QJsonValue value : listed) {
        const std::optional<BridgeWindow> window = windowOf(value, why);
        if (!window) {
            report.fail(why);
            break;
        }
        byId.insert(window->id, *window);
    }
    if (!report.ok()) {
        refused("its windows", report.problem());
        return failed();
    }
    // An answer of another generation is dropped and the names are weighed again. The weighing is
    // queued, so this read returns first.
    if (reported != generation()) {
        // Turned off and on again since the greeting: the new generation is greeted anew.
        QMetaObject::invokeMethod(
            receiver_, [this] { ownersChanged(); }, Qt::QueuedConnection);
        return failed();
    }
    QList<BridgeWindow> ordered;
    // Bottom to top in the answer, back to front here.
    for (const QJsonValue value : stacking) {
        // Ids in the stacking that are not listed, or that repeat, are skipped, since `take`
        // removes each window once.
        const std::optional<QString> id = idOf(value);
        if (id && byId.contains(*id)) {
            ordered.append(byId.take(*id));
        }
    }
    // Windows the Shell did not stack (none should be) go to the back.
    QList<BridgeWindow> rest = byId.values();
    // Sorted by id text, so their order does not follow hash order. Ids "10" and "9" give "10"
    // then "9".
    std::sort(rest.begin(), rest.end(),
              [](const BridgeWindow &a, const BridgeWindow &b) { return a.id < b.id; });
    // Unstacked windows go first, furthest back.
    ordered = rest + ordered;

    bool structural = false;
    {
        std::lock_guard lock(mutex_);
        // The read revision never goes back, so an older answer cannot reopen changes already
        // read.
        readRevision_ = std::max(readRevision_, revision);
        // A frame reported after this answer was read stays: it is the newer one.
        for (BridgeWindow &window : ordered) {
            const auto known = frameSequence_.constFind(window.id);
            // A Frames signal or move answer newer than this answer already placed the window. Its
            // frame and sequence stay as they are.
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
        // Drops the sequences of windows that are gone, so the map holds exactly the listed
        // windows.
        QHash<QString, quint64> kept;
        for (const BridgeWindow &window : std::as_const(ordered)) {
            kept.insert(window.id, frameSequence_.value(window.id));
        }
        frameSequence_ = kept;
        // Only a change beyond frames raises the snapshot's revision and announces windows; a
        // frames-only change rebuilds quietly.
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

// Reads Mutter's monitors from the trusted connection first and passes their connectors to the
// extension's Monitors call. The answer's monitors are matched back to Mutter's by first
// connector, for name, scale and pixel size.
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
    // `reply.errorMessage()` is empty when only Mutter's read failed.
    if (!monitors || reply.type() != QDBusMessage::ReplyMessage) {
        logLater(QtDebugMsg, gnomeLog,
                 QStringLiteral("The monitors could not be read: ") + reply.errorMessage());
        return failed();
    }
    const std::optional<QJsonValue> data =
        parsedReport(reply.arguments().value(0).toString(), "its monitors", Shape::list);
    if (!data) {
        return failed();
    }
    const QJsonArray shown = data->toArray();
    // Either list over the bound refuses the whole answer.
    if (shown.size() > ReportBounds::outputs || monitors->size() > ReportBounds::outputs) {
        refused("its monitors",
                QStringLiteral("%1 monitors, more than %2")
                    .arg(std::max(shown.size(), monitors->size()))
                    .arg(ReportBounds::outputs));
        return failed();
    }
    QList<BridgeOutput> outputs;
    for (const QJsonValue value : shown) {
        BridgeReport r(value, QStringLiteral("a monitor"));
        BridgeOutput output;
        const std::optional<RectD> geometry =
            frameOf(value.toObject().value(QLatin1String("frame")));
        const std::optional<RectD> workArea =
            frameOf(value.toObject().value(QLatin1String("workArea")));
        // Mutter's scale for a matching connector replaces this one below.
        output.scale = r.number("scale", 1.0, 16.0);
        output.primary = r.flag("primary");
        const qint64 index = r.integer("index", 0, ReportBounds::outputs);
        const QJsonArray names = r.list("connectors", ReportBounds::outputs);
        if (!geometry || !workArea) {
            r.fail(QStringLiteral("no frame or work area"));
        }
        // One bad monitor refuses the whole list, and `outputs_` stays as it was.
        if (!r.ok()) {
            refused("its monitors", r.problem());
            return failed();
        }
        output.geometry = *geometry;
        output.workArea = *workArea;
        // The first of a mirrored pair names it.
        for (const MutterMonitor &monitor : *monitors) {
            // Matched by the first connector only. A monitor whose first connector Mutter does not
            // list keeps the extension's scale and is named from its index, such as "monitor-1".
            if (!names.isEmpty() && monitor.connector == names.first().toString()) {
                output.name = monitor.connector;
                output.scale = monitor.scale;
                output.pixelWidth = monitor.pixelWidth;
                output.pixelHeight = monitor.pixelHeight;
                break;
            }
        }
        if (output.name.isEmpty()) {
            output.name = QStringLiteral("monitor-%1").arg(index);
        }
        outputs.append(output);
    }
    // Exactly one is primary while there is any.
    const auto primaries = std::count_if(outputs.begin(), outputs.end(),
                                         [](const BridgeOutput &o) { return o.primary; });
    // With no primary or several, the first in the answer becomes the only primary: [false, false]
    // becomes [true, false].
    if (!outputs.isEmpty() && primaries != 1) {
        for (qsizetype i = 0; i < outputs.size(); ++i) {
            outputs[i].primary = i == 0;
        }
    }
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // Unchanged outputs neither rebuild the snapshot nor announce anything.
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

// Marks windows stale and schedules a read unless a read already covers this revision. With
// `readRevision_` at 7, a Changed with revision 7 or 6 is dropped and one with 8 schedules a read.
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

// Outputs have no revision, so each believed change marks them stale.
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
    // Counts only from the trusted connection, since this signal carries no generation to check.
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
void GnomeBridge::readWindowsAgain()
{
    // Only marks windows stale; nothing is scheduled, so the next scheduled read or `snapshot`
    // picks it up.
    std::lock_guard lock(mutex_);
    windowsStale_ = true;
}

// At most one read is pending at a time, and it starts no sooner than `readSpacing` after the last
// read began. If the spacing were 100 ms and a read began 30 ms ago, it would wait 70 ms; after a
// longer quiet it goes at once.
void GnomeBridge::scheduleRead()
{
    if (readScheduled_) {
        return;
    }
    readScheduled_ = true;
    const auto since = std::chrono::steady_clock::now() - lastRead_;
    // Rounded up so the wait never falls short of the spacing.
    const auto wait = since >= readSpacing
        ? std::chrono::milliseconds(0)
        : std::chrono::ceil<std::chrono::milliseconds>(readSpacing - since);
    QTimer::singleShot(wait, receiver_, [this] { readWhatIsStale(); });
}

// Clears the pending mark first, so a change during these reads schedules another. While
// unavailable, the stale flags are dropped unread, which also releases `snapshot` waiters.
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
    // Wakes `snapshot` waiters even when nothing was read.
    changed_.notify_all();
}

// Each listed window takes the batch's frame only when the batch's sequence is newer than its own.
// Ids not in `windows_` are ignored until a windows read lists them.
void GnomeBridge::framesReceived(const QString &sender, const QString &generation, quint64 sequence,
                                 const QString &json)
{
    if (!believed(sender, generation)) {
        return;
    }
    const std::optional<QJsonValue> report = parsedReport(json, "frames", Shape::list);
    if (!report) {
        return;
    }
    const QJsonArray frames = report->toArray();
    if (frames.size() > ReportBounds::windows) {
        refused("frames",
                QStringLiteral("%1 of them, more than %2")
                    .arg(frames.size())
                    .arg(ReportBounds::windows));
        return;
    }
    // [id, x, y, width, height] each; one of another kind makes the report wrong.
    QHash<QString, RectD> reported;
    // The frame is read from the entry without its id: [12, 0, 0, 800, 600] gives id "12" and
    // frame (0, 0, 800, 600).
    for (const QJsonValue value : frames) {
        const QJsonArray entry = value.toArray();
        const std::optional<QString> id = idOf(entry.at(0));
        QJsonArray rest = entry;
        if (!rest.isEmpty()) {
            rest.removeFirst();
        }
        const std::optional<RectD> frame = frameOf(rest);
        // One bad entry refuses the whole batch, so frames are applied all or none.
        if (!value.isArray() || entry.size() != 5 || !id || !frame) {
            refused("frames", QStringLiteral("a frame of another kind"));
            return;
        }
        reported.insert(*id, *frame);
    }
    std::lock_guard lock(mutex_);
    bool any = false;
    for (BridgeWindow &window : windows_) {
        const auto frame = reported.constFind(window.id);
        // A window with no recorded sequence reads 0, so any later sequence places it. An equal
        // sequence is not newer.
        if (frame != reported.constEnd() && frameSequence_.value(window.id) < sequence) {
            window.frame = *frame;
            frameSequence_.insert(window.id, sequence);
            any = true;
        }
    }
    if (any) {
        // Frames alone keep the snapshot's revision and post no signal.
        rebuildLocked(false);
    }
}

AccessTexts GnomeBridge::accessTexts()
{
    // Falls back to the not-installed texts while `accessTexts_` is empty.
    return accessTexts_ ? accessTexts_() : extensionAccessTexts(ExtensionProblem::notInstalled);
}

// Returns null while unavailable. A pending read is started now and awaited until both flags
// clear, availability ends, or the deadline passes. At the deadline the latest snapshot is
// returned, even if a read is still pending.
std::shared_ptr<const BridgeSnapshot> GnomeBridge::snapshot(Deadline deadline)
{
    if (!available_.load()) {
        return nullptr;
    }
    std::unique_lock lock(mutex_);
    // Something changed and is to be read: that read goes now and is waited for, so that a
    // window that has just appeared is there.
    if (windowsStale_ || outputsStale_) {
        // Queued to the receiver's thread, where the read runs while this thread waits with the
        // lock released.
        QMetaObject::invokeMethod(
            receiver_, [this] { readWhatIsStale(); }, Qt::QueuedConnection);
    }
    changed_.wait_until(lock, deadline,
                        [&] { return (!windowsStale_ && !outputsStale_) || !available_.load(); });
    if (!available_.load()) {
        return nullptr;
    }
    // A rebuild makes a new snapshot instead of changing this one, so the pointer copied here
    // stays as it was.
    return snapshot_;
}

// Needs `mutex_` held. Only structural rebuilds raise the revision, so readers see the same
// windows in new places under the same revision.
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

// Queues the move under a fresh token, which becomes the window's current one. An earlier
// unanswered move of the same window, sent or still queued, is answered as settled at the window's
// last known frame. The first move queued starts a hold of `holdMoves_`, after which everything
// queued goes out together.
std::shared_ptr<BridgeMove> GnomeBridge::beginMove(const QString &windowId, const RectD &frame,
                                                   Clock::Duration patience)
{
    auto move = makeMove(windowId, frame, patience);
    if (!available_.load()) {
        // Answered at once, so the caller's wait ends without the Shell.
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
            // Searched in the queue only when the earlier move has not gone out yet.
            for (qsizetype i = 0; !earlier && i < queued_.size(); ++i) {
                if (queued_[i].token == *previous) {
                    earlier = queued_.takeAt(i).move;
                }
            }
            // No listed window leaves `standing` empty, and the earlier move settles without a
            // frame.
            for (const BridgeWindow &window : std::as_const(windows_)) {
                if (window.id == windowId) {
                    standing = window.frame;
                }
            }
        }
        // Tokens only grow, so each move's token differs from every other.
        const quint64 token = nextToken_++;
        tokenOfWindow_.insert(windowId, token);
        queued_.append({move, token});
        // Only the move that finds no hold pending posts one; the rest go out with it.
        post = !std::exchange(holdPosted_, true);
    }
    if (earlier) {
        // Answered outside the lock. Its token is already gone from `sent_` and the queue, so a
        // later answer from the Shell for it finds nothing.
        answerMove(earlier, MoveAnswer{MoveOutcome::settled, standing});
    }
    // The moves of a restore, begun one after another, go to the Shell in one call when they are
    // awaited (`sendMoves`): each call costs the Shell's main loop an admission check and a pass
    // over its windows, and a call per window held the last window's move back by ten
    // milliseconds and more on a busy machine. A move nobody awaits goes out after a moment all
    // the same.
    if (post) {
        // The timer is started from the receiver's thread, where it then fires.
        QMetaObject::invokeMethod(
            receiver_,
            [this] {
                QTimer::singleShot(holdMoves_, Qt::PreciseTimer, receiver_, [this] {
                    {
                        std::lock_guard lock(mutex_);
                        // Cleared before flushing, so a move begun during the flush starts a new
                        // hold.
                        holdPosted_ = false;
                    }
                    flushMoves();
                });
            },
            Qt::QueuedConnection);
    }
    return move;
}

// Lets a caller that awaits its moves send the queue without waiting out the hold. `flushPosted_`
// keeps one flush posted at a time, and an empty queue posts nothing.
void GnomeBridge::sendMoves()
{
    {
        std::lock_guard lock(mutex_);
        if (queued_.isEmpty() || std::exchange(flushPosted_, true)) {
            return;
        }
    }
    QMetaObject::invokeMethod(
        receiver_, [this] { flushMoves(); }, Qt::QueuedConnection);
}

// Moves the whole queue into `sent_` before the call, so an answer that arrives quickly finds its
// token.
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
    // The hold timer and `sendMoves` may both flush, and the later one finds the queue empty.
    if (batch.isEmpty()) {
        return;
    }
    QJsonArray targets;
    QList<quint64> tokens;
    // The latest deadline in the batch bounds the call.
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
    // Nine tenths of the time left, at least 1 ms and at most a minute: 2000 ms left gives 1800,
    // and a deadline already past gives 1. It is never 0, which would ask the extension to wait
    // for nothing.
    const quint32 timeoutMs = quint32(std::clamp<qint64>(left * 9 / 10, 1, 60000));
    QDBusMessage call =
        QDBusMessage::createMethodCall(trustedShell(), ShellExtension::path,
                                       ShellExtension::interface, QStringLiteral("MoveResize"));
    call.setArguments(
        {QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)), timeoutMs});
    logLater(QtDebugMsg, gnomeLog,
             QStringLiteral("Sending %1 moves to the Shell, waiting %2 ms at most")
                 .arg(batch.size())
                 .arg(timeoutMs));
    auto *watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(call, int(timeoutMs) + readCallMs), receiver_);
    // The batch's tokens are kept for `moveCallEnded`.
    connect(watcher, &QDBusPendingCallWatcher::finished, receiver_, [this, watcher, tokens] {
        moveCallEnded(watcher->reply(), tokens);
        watcher->deleteLater();
    });
}

// One move's answer, as the extension writes it ({id, token, ending, frame}).
std::optional<std::pair<quint64, MoveAnswer>> GnomeBridge::moveAnswerOf(const QJsonValue &value,
                                                                        QString *id)
{
    // Refuses an answer with an unknown ending, with no id, or with a frame that is present but
    // malformed. An absent frame passes and leaves the answer without one. `*id` is written only
    // on success.
    BridgeReport r(value, QStringLiteral("a move"));
    const quint64 token = quint64(r.integer("token", 0, largestWindowId));
    const std::optional<MoveOutcome> outcome = outcomeOf(r.text("ending", true, 32));
    const std::optional<QString> window = idOf(value.toObject().value(QLatin1String("id")));
    const QJsonValue frame = value.toObject().value(QLatin1String("frame"));
    // `timedOut` only fills the answer until the check below; an unknown ending is refused there.
    MoveAnswer answer{outcome.value_or(MoveOutcome::timedOut), frameOf(frame)};
    if (!outcome || !window || (!frame.isUndefined() && !answer.frame)) {
        r.fail(QStringLiteral("an answer of another kind"));
    }
    if (!r.ok()) {
        refused("a move", r.problem());
        return std::nullopt;
    }
    *id = *window;
    return std::pair{token, answer};
}

// A single move answered by its own signal. Its frame is placed, when newer than the window's,
// before its token is answered, so a caller woken by the answer finds the window there in the
// snapshot.
void GnomeBridge::movedReceived(const QString &sender, const QString &generation, quint64 sequence,
                                const QString &json)
{
    if (!believed(sender, generation)) {
        return;
    }
    const std::optional<QJsonValue> report = parsedReport(json, "a move", Shape::object);
    QString id;
    const auto answered = report ? moveAnswerOf(*report, &id) : std::nullopt;
    if (!answered) {
        return;
    }
    const auto &[token, moved] = *answered;
    logLater(QtDebugMsg, gnomeLog,
             QStringLiteral("Move of window %1 answered: %2")
                 .arg(id, QLatin1String(nameOf(moved.outcome))));
    if (moved.frame) {
        // Where the move left the window is in the next snapshot, whatever report of it is still
        // on its way.
        std::lock_guard lock(mutex_);
        if (placeLocked(id, *moved.frame, sequence)) {
            rebuildLocked(false);
        }
    }
    // A token already answered, by the call's reply or by a later move of the window, is no longer
    // in `sent_` and is ignored.
    answerToken(token, moved);
}

// Needs `mutex_` held. Places only a listed window and only with a newer sequence, and returns
// whether it did.
bool GnomeBridge::placeLocked(const QString &id, const RectD &frame, quint64 sequence)
{
    for (BridgeWindow &window : windows_) {
        if (window.id == id && frameSequence_.value(id) < sequence) {
            window.frame = frame;
            frameSequence_.insert(id, sequence);
            return true;
        }
    }
    return false;
}

void GnomeBridge::moveCallEnded(const QDBusMessage &reply, const QList<quint64> &tokens)
{
    // The reply holds every answer: those that came as signals of their own before it again, and
    // those the extension had not sent yet (it sends none while the Shell is busy). A move that
    // neither names had no answer.
    const std::optional<QJsonValue> report = reply.type() == QDBusMessage::ReplyMessage
        ? parsedReport(reply.arguments().value(0).toString(), "moves", Shape::object)
        : std::nullopt;
    // A failed or refused reply reads as an empty object, whose fields fail the check below. Then
    // only the time-outs at the end apply.
    BridgeReport answer(report.value_or(QJsonObject()));
    const QString reported = answer.text("generation", true, 64);
    const QJsonArray results = answer.list("results", ReportBounds::windows);
    // An earlier generation's answer (the extension was turned off and on meanwhile) says
    // nothing of where the windows stand now.
    const quint64 sequence =
        quint64(answer.integer("sequence", 0, std::numeric_limits<qint64>::max()));
    // Answers of a generation other than the greeted one are dropped whole.
    if (report && answer.ok() && reported == generation()) {
        QList<std::pair<quint64, MoveAnswer>> answers;
        QList<std::pair<QString, RectD>> frames;
        for (const QJsonValue value : results) {
            QString id;
            // A malformed single answer is refused alone; the others are still used.
            if (const auto answered = moveAnswerOf(value, &id)) {
                answers.append(*answered);
                if (answered->second.frame) {
                    frames.append({id, *answered->second.frame});
                }
            }
        }
        {
            // Where each window stands is in the view before anyone learns that its move ended.
            std::lock_guard lock(mutex_);
            bool placed = false;
            for (const auto &[id, frame] : std::as_const(frames)) {
                // `placeLocked` comes first, so each frame is tried even after one was placed.
                placed = placeLocked(id, frame, sequence) || placed;
            }
            if (placed) {
                rebuildLocked(false);
            }
        }
        for (const auto &[token, moved] : std::as_const(answers)) {
            answerToken(token, moved);
        }
    } else if (reply.type() != QDBusMessage::ReplyMessage) {
        logLater(QtDebugMsg, gnomeLog,
                 QStringLiteral("A move went unanswered: ") + reply.errorMessage());
    }
    // Every token of the batch is answered last as timed out. Those answered above are gone from
    // `sent_`, so this reaches only moves the reply did not name.
    for (const quint64 token : tokens) {
        answerToken(token, MoveAnswer{MoveOutcome::timedOut, std::nullopt});
    }
}

// Taking the move out of `sent_` answers each token once. The window's token is cleared only while
// it is still this one, since a newer move of the window may have replaced it.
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

// Asks the Shell for the pointer with a short timeout. Returns none when unavailable or when the
// call fails.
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
    // A mask with bits 8 and 10 set gives 0b101: primary and middle.
    for (const auto &[clutter, ours] : bits) {
        if (mask & clutter) {
            buttons |= ours;
        }
    }
    return buttons;
}

// Sends every frame in one MoveResize with a zero wait and no tokens, so no move is tracked and no
// answer is awaited. The bus call itself may last until the deadline, and at least 1 ms. True only
// when the Shell replied.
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
