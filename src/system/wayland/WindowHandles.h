#pragma once

#include <QHash>
#include <QString>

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

    quint64 windowNumber(const QString &windowId);
    // The window id behind a number given before; absent for any other number.
    std::optional<QString> windowId(quint64 number) const;
    quint32 outputNumber(const QString &outputName);

private:
    mutable std::mutex mutex_;
    QHash<QString, quint64> numbers_;
    QHash<quint64, QString> ids_;
    quint64 next_ = 1;
    QHash<QString, quint32> outputs_;
};

} // namespace ostrel::wayland
