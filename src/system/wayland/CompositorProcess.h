#pragma once

#include <QDBusConnection>
#include <QString>

#include <sys/types.h>

#include <optional>

namespace ostrel::wayland {

// The compositor the program's windows live on, known by its process: the one that answers on
// its Wayland socket (the peer of a connection made to it, as the kernel tells). A bus name is
// the compositor's only while the connection that owns it belongs to that process, so a name
// taken while the compositor is gone (nothing answers on its socket then) is nobody's.
//
// Where the socket is held by a wrapper that runs the compositor as its child and starts it
// again when it ends (KWin's `kwin_wayland_wrapper`, as every Plasma session starts it), the
// compositor is a child of the process that answers: that counts too. No other program can be
// the wrapper's child, and the children of a compositor that ends are another's from then on.
// Any thread.
class CompositorProcess {
public:
    // `socket` names the compositor's Wayland socket: a name in XDG_RUNTIME_DIR or an absolute
    // path; WAYLAND_DISPLAY's when empty (and "wayland-0" without it, as libwayland reads it).
    explicit CompositorProcess(const QString &socket = {});

    const QString &socketPath() const { return path_; }

    // The process that answers on the socket now; absent when nothing does.
    std::optional<pid_t> answering() const;

    // Whether the connection `owner` (a unique name on `bus`) is the compositor's. When it is
    // not, `why` tells in words for the log.
    bool owns(const QDBusConnection &bus, const QString &owner, QString *why = nullptr) const;

private:
    QString path_;
};

} // namespace ostrel::wayland
