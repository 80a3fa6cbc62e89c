#pragma once

#include "system/wayland/CompositorBridge.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace ostrel::wayland {

// Numbers for the compositor's window ids (which are text) and output names, so that windows
// can be element handles and window numbers, and outputs display numbers. A number is given
// once and never to anything else in this process: a window that closes takes its number with
// it, and an output that comes back under its name gets its old number. Thread-safe.
class WindowHandles {
public:
    // Window numbers stay below this bit, which application elements carry.
    static constexpr quint64 applicationTag = quint64(1) << 32;

    // The process of an X client on Xwayland by its X window, asked where the compositor gives
    // none (an X client without _NET_WM_PID); absent where the X server cannot tell either.
    using X11ProcessLookup = std::function<std::optional<qint32>(quint32 x11Window)>;

    quint64 windowNumber(const QString &windowId);
    // The window id behind a number given before; absent for any other number.
    std::optional<QString> windowId(quint64 number) const;
    quint32 outputNumber(const QString &outputName);

    // Set once, before the handles are used (the program's wiring, which has the X server).
    void setX11ProcessLookup(X11ProcessLookup lookup) { x11Process_ = std::move(lookup); }

    // The process the program files a window under: the one the compositor names, else the one
    // the X server names for an Xwayland window, else a number of the window's own below 0 (no
    // process has it), so that a window whose process nobody knows is an application of its
    // own. The same for as long as the window lives.
    qint32 processOf(const BridgeWindow &window);
    // Whether `process` is one of those numbers of a window's own.
    static bool isWindowsOwn(qint32 process) { return process < 0; }

private:
    mutable std::mutex mutex_;
    QHash<QString, quint64> numbers_;
    QHash<quint64, QString> ids_;
    quint64 next_ = 1;
    QHash<QString, quint32> outputs_;
    X11ProcessLookup x11Process_;
    // What the X server answered for a window (0: nothing), once per window.
    QHash<QString, qint32> x11Processes_;
};

} // namespace ostrel::wayland
