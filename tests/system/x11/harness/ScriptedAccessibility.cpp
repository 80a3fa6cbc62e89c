/*
 * Starts two private dbus-daemon processes (a session bus and an accessibility bus) in a temporary
 * folder, then runs the OSTREL_ACCESSIBILITY_TEST_PEER program as a launcher on the session bus or
 * as a scripted browser on the accessibility bus. The harness drives each peer by writing one
 * command line to its standard input and reading one reply line from its standard output. Every
 * child gets a parent-death signal, so none outlives the test process. `started()` is true only
 * once a peer has printed "ready".
 */
#include "ScriptedAccessibility.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <sys/prctl.h>

#include <csignal>

namespace ostrel::test {

namespace {

// A bus that starts nothing by itself: no service of the machine joins the test's desktop.
const char *busConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Bounds every wait for a process to start, for a reply line and for a write: 10 seconds.
constexpr int waitMs = 10000;

void dieWithParent(QProcess &process)
{
    // Runs in the child after fork and before exec: the kernel sends SIGKILL when the parent dies,
    // so a crashed test leaves no daemons or peers behind.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QByteArray readLine(QProcess &process)
{
    // A ready-read can deliver part of a line, so this keeps waiting until a whole line is
    // buffered; on timeout it returns an empty array, which never equals "ready".
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(waitMs)) {
            return {};
        }
    }
    return process.readLine().trimmed();
}

QString startDaemon(QProcess &daemon, const QString &folder, const QString &name)
{
    // For example, "<folder>/session.conf"; both daemons listen in the same folder.
    const QString config = folder + QLatin1Char('/') + name + QStringLiteral(".conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(QString::fromLatin1(busConfig).arg(folder).toUtf8());
    file.close();
    dieWithParent(daemon);
    daemon.setProcessChannelMode(QProcess::SeparateChannels);
    // --nofork keeps the daemon as this QProcess's own child, so `stop` can end it;
    // --print-address=1 writes the bus address as one line on standard output, which becomes the
    // return value.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(waitMs)) {
        return {};
    }
    return QString::fromUtf8(readLine(daemon));
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    // Closing standard input first lets a peer that reads commands see end of input; SIGTERM
    // follows, then SIGKILL if the process has not exited within 5 seconds.
    process.closeWriteChannel();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

AccessibilityBuses::AccessibilityBuses(bool enabled)
{
    if (!folder_.isValid()) {
        return;
    }
    sessionAddress_ = startDaemon(sessionDaemon_, folder_.path(), QStringLiteral("session"));
    accessibilityAddress_ =
        startDaemon(accessibilityDaemon_, folder_.path(), QStringLiteral("accessibility"));
    // An empty address means that daemon did not start, and `started_` stays false.
    if (sessionAddress_.isEmpty() || accessibilityAddress_.isEmpty()) {
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The launcher finds the session bus through the environment and the accessibility bus through
    // --address.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionAddress_);
    launcher_.setProcessEnvironment(environment);
    dieWithParent(launcher_);
    QStringList args{QStringLiteral("--launcher"), QStringLiteral("--address"),
                     accessibilityAddress_};
    if (enabled) {
        args << QStringLiteral("--enabled");
    }
    launcher_.start(QStringLiteral(OSTREL_ACCESSIBILITY_TEST_PEER), args);
    started_ = launcher_.waitForStarted(waitMs) && readLine(launcher_) == "ready";
}

AccessibilityBuses::~AccessibilityBuses()
{
    // Names run from 1 to `connections_`, matching those `sessionBus` handed out.
    for (int i = 1; i <= connections_; ++i) {
        QDBusConnection::disconnectFromBus(QStringLiteral("ostrel-test-session-%1").arg(i));
    }
    // Peers stop before the daemons whose buses they are on.
    stop(launcher_);
    stop(accessibilityDaemon_);
    stop(sessionDaemon_);
}

QDBusConnection AccessibilityBuses::sessionBus()
{
    // The pre-increment gives each call a new name, starting at "-1", because connectToBus returns
    // the existing connection when a name is already in use.
    return QDBusConnection::connectToBus(
        sessionAddress_, QStringLiteral("ostrel-test-session-%1").arg(++connections_));
}

void AccessibilityBuses::setEnabled(bool enabled)
{
    launcher_.write(enabled ? "enable\n" : "disable\n");
    // Waits for one reply line and discards it, so the switch has taken effect on the bus before
    // this returns.
    readLine(launcher_);
}

ScriptedBrowser::ScriptedBrowser(const AccessibilityBuses &buses)
{
    dieWithParent(process_);
    process_.start(
        QStringLiteral(OSTREL_ACCESSIBILITY_TEST_PEER),
        {QStringLiteral("--browser"), QStringLiteral("--address"), buses.accessibilityAddress()});
    started_ = process_.waitForStarted(waitMs) && readLine(process_) == "ready";
}

ScriptedBrowser::~ScriptedBrowser()
{
    stop(process_);
}

pid_t ScriptedBrowser::pid() const
{
    // QProcess reports 0 when no process is running.
    return pid_t(process_.processId());
}

QByteArray ScriptedBrowser::ask(const QByteArray &line)
{
    process_.write(line + '\n');
    process_.waitForBytesWritten(waitMs);
    return readLine(process_);
}

void ScriptedBrowser::show(const std::vector<ScriptedFrame> &frames)
{
    QJsonArray list;
    for (const ScriptedFrame &frame : frames) {
        // For example, a frame at 10,20 of 300×200 becomes "extents":[10,20,300,200].
        list.append(QJsonObject{
            {QStringLiteral("extents"), QJsonArray{frame.x, frame.y, frame.width, frame.height}},
            {QStringLiteral("name"), QString::fromStdString(frame.name)},
            {QStringLiteral("address"), QString::fromStdString(frame.address)},
            {QStringLiteral("key"), QString::fromStdString(frame.addressKey)},
            {QStringLiteral("embeds"), frame.embeds},
            {QStringLiteral("embedsFrom"), frame.embedsFrom},
            {QStringLiteral("depth"), frame.documentDepth},
            {QStringLiteral("answers"), frame.answers},
        });
    }
    // Compact output keeps the JSON on one line, because the peer reads one command per line;
    // `ask` waits for the reply, which is discarded.
    ask(QJsonDocument(QJsonObject{{QStringLiteral("frames"), list}})
            .toJson(QJsonDocument::Compact));
}

int ScriptedBrowser::calls()
{
    const QByteArray answer = ask("calls");
    // "calls 7" gives 7 (the text after the six-character prefix); any other reply, including an
    // empty one after a timeout, gives -1.
    return answer.startsWith("calls ") ? answer.mid(6).toInt() : -1;
}

} // namespace ostrel::test
