#include "system/wayland/CompositorProcess.h"

#include <QDBusConnectionInterface>
#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace ostrel::wayland {

namespace {

// The parent of a process, from /proc (readable for every process, also one that forbids being
// traced, as KWin does).
std::optional<pid_t> parentOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so the fields are
    // read after its last ')'.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(end + 1).simplified().split(' ');
    bool ok = false;
    const pid_t parent = fields.size() > 1 ? pid_t(fields[1].toLong(&ok)) : 0;
    return ok ? std::optional(parent) : std::nullopt;
}

} // namespace

CompositorProcess::CompositorProcess(const QString &socket)
{
    QString name = socket;
    if (name.isEmpty()) {
        name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    }
    path_ = name.startsWith(QLatin1Char('/'))
        ? name
        : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + name;
}

std::optional<pid_t> CompositorProcess::answering() const
{
    const QByteArray path = QFile::encodeName(path_);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // Never waits: a compositor that has not taken its earlier connections yet still answers
    // this one from its queue, and one whose queue is full counts as not answering.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<pid_t> peer;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.pid > 0) {
        peer = credentials.pid;
    }
    ::close(fd);
    return peer;
}

bool CompositorProcess::owns(const QDBusConnection &bus, const QString &owner, QString *why) const
{
    const auto refuse = [&](const QString &reason) {
        if (why) {
            *why = reason;
        }
        return false;
    };
    QDBusConnectionInterface *names = bus.interface();
    const QDBusReply<uint> ownerPid = names ? names->servicePid(owner) : QDBusReply<uint>();
    if (owner.isEmpty() || !ownerPid.isValid() || ownerPid.value() == 0) {
        return refuse(QStringLiteral("the bus does not tell its process"));
    }
    const std::optional<pid_t> compositor = answering();
    if (!compositor) {
        return refuse(QStringLiteral("process %1, while no compositor answers on %2")
                          .arg(ownerPid.value())
                          .arg(path_));
    }
    const pid_t process = pid_t(ownerPid.value());
    if (process == *compositor || parentOf(process) == *compositor) {
        return true;
    }
    return refuse(QStringLiteral("process %1, not the compositor's (process %2 answers on %3)")
                      .arg(process)
                      .arg(*compositor)
                      .arg(path_));
}

} // namespace ostrel::wayland
