#pragma once

// A Wayland socket that this test process answers on, as a compositor answers on its own: a
// bridge given its path takes this process for the compositor, so a compositor the test fakes on
// a bus of its own (from this process) is believed as the real one is on a desktop.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace ostrel::test {

class CompositorSocket {
public:
    CompositorSocket()
    {
        path_ = folder_.filePath(QStringLiteral("wayland-test"));
        const QByteArray name = QFile::encodeName(path_);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (!folder_.isValid() || name.size() >= qsizetype(sizeof address.sun_path)) {
            return;
        }
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Never accepted: the connections a bridge makes to learn who answers wait in the
        // queue, which holds far more than a test makes.
        if (fd_ >= 0
            && (bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
                || listen(fd_, SOMAXCONN) != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~CompositorSocket()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    CompositorSocket(const CompositorSocket &) = delete;
    CompositorSocket &operator=(const CompositorSocket &) = delete;

    bool isListening() const { return fd_ >= 0; }
    const QString &path() const { return path_; }

private:
    QTemporaryDir folder_;
    QString path_;
    int fd_ = -1;
};

} // namespace ostrel::test
