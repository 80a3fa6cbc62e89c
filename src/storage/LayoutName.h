#pragma once

#include <QString>

#include <optional>

namespace ostrel::LayoutName {

// The most user-perceived characters a stored name keeps.
inline constexpr int longestCharacters = 120;
// The most code points one of them keeps. A character is a base and what combines with it; no
// script or emoji sequence needs more than a handful, and Unicode's stream-safe text allows 30
// combining marks in a row. One character of 10,000 combining marks was a single character, and
// every list that drew it slowed to a crawl.
inline constexpr int longestCharacterCodePoints = 32;

// What a requested name is stored as: trimmed, then cut to its first 120 user-perceived
// characters, each cut to its first 32 code points; the cut is not trimmed again. None when
// nothing is left, or when the name holds a NUL character, which no one types and which C
// strings would silently cut off.
std::optional<QString> normalized(const QString &requested);

} // namespace ostrel::LayoutName
