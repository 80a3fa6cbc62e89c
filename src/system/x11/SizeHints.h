#pragma once

#include <QtGlobal>

#include <optional>
#include <utility>

namespace ostrel::x11 {

// What a client's WM_NORMAL_HINTS say about the sizes its window may take (ICCCM 4.1.2.3), as
// every window manager applies them to a request: at least the minimum, at most the maximum,
// and the base size plus whole steps of the increments.
struct SizeHints {
    std::optional<std::pair<qint64, qint64>> minimum;
    std::optional<std::pair<qint64, qint64>> maximum;
    std::optional<std::pair<qint64, qint64>> base;
    std::optional<std::pair<qint64, qint64>> increments;

    // The property's 32-bit values; hints it does not hold stay absent.
    static SizeHints parse(const quint32 *values, qsizetype count);

    // The client size the window manager gives a request for this one: within the bounds, then
    // shrunk to the last whole step of the increments (grown by one when that falls below the
    // minimum), never below one pixel.
    std::pair<qint64, qint64> allowed(qint64 width, qint64 height) const;

    friend bool operator==(const SizeHints &, const SizeHints &) = default;
};

} // namespace ostrel::x11
