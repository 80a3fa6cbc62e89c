#include "system/x11/SizeHints.h"

#include <algorithm>

namespace ostrel::x11 {

namespace {

// WM_SIZE_HINTS flags and where their values stand.
constexpr quint32 minSizeFlag = 1u << 4, maxSizeFlag = 1u << 5, incrementsFlag = 1u << 6,
                  baseSizeFlag = 1u << 8;
constexpr qsizetype minAt = 5, maxAt = 7, incrementsAt = 9, baseAt = 15, length = 18;

// One dimension, as window managers constrain it (mutter's and openbox's order).
qint64 allowedLength(qint64 asked, std::optional<qint64> minimum, std::optional<qint64> maximum,
                     qint64 base, std::optional<qint64> increment)
{
    qint64 length = asked;
    if (minimum) {
        length = std::max(length, *minimum);
    }
    if (maximum && (!minimum || *maximum >= *minimum)) {
        length = std::min(length, *maximum);
    }
    if (increment && *increment > 1 && length >= base) {
        length -= (length - base) % *increment;
        if (minimum && length < *minimum) {
            length += *increment;
        }
    }
    return std::max<qint64>(length, 1);
}

std::optional<qint64> first(const std::optional<std::pair<qint64, qint64>> &pair)
{
    return pair ? std::optional<qint64>(pair->first) : std::nullopt;
}

std::optional<qint64> second(const std::optional<std::pair<qint64, qint64>> &pair)
{
    return pair ? std::optional<qint64>(pair->second) : std::nullopt;
}

} // namespace

SizeHints SizeHints::parse(const quint32 *values, qsizetype count)
{
    SizeHints hints;
    if (!values || count < length) {
        return hints;
    }
    const quint32 flags = values[0];
    // The values are signed in the protocol; a size below zero is no size.
    const auto pairAt = [values](qsizetype at) -> std::optional<std::pair<qint64, qint64>> {
        const auto width = qint64(qint32(values[at]));
        const auto height = qint64(qint32(values[at + 1]));
        if (width < 0 || height < 0) {
            return std::nullopt;
        }
        return std::pair{width, height};
    };
    if (flags & minSizeFlag) {
        hints.minimum = pairAt(minAt);
    }
    if (flags & maxSizeFlag) {
        hints.maximum = pairAt(maxAt);
        // Zero means no limit to some clients.
        if (hints.maximum && (hints.maximum->first == 0 || hints.maximum->second == 0)) {
            hints.maximum.reset();
        }
    }
    if (flags & baseSizeFlag) {
        hints.base = pairAt(baseAt);
    }
    if (flags & incrementsFlag) {
        hints.increments = pairAt(incrementsAt);
    }
    return hints;
}

std::pair<qint64, qint64> SizeHints::allowed(qint64 width, qint64 height) const
{
    // Each of the base and the minimum stands for the other where only one is given.
    const std::optional<std::pair<qint64, qint64>> least = minimum ? minimum : base;
    const std::pair<qint64, qint64> from = base ? *base : minimum.value_or(std::pair{0, 0});
    return {allowedLength(width, first(least), first(maximum), from.first, first(increments)),
            allowedLength(height, second(least), second(maximum), from.second, second(increments))};
}

} // namespace ostrel::x11
