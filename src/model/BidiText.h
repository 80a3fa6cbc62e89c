#pragma once

#include <QString>

namespace ostrel::BidiText {

// A text that comes from outside (a layout name, an application's name, a page's host, a
// monitor's name) placed inside a sentence of the program's own: when it holds right-to-left
// letters or explicit direction controls, it is wrapped in FIRST STRONG ISOLATE (U+2068) …
// POP DIRECTIONAL ISOLATE (U+2069), so that it takes its own direction and cannot turn the text
// around it (a name holding U+202E RIGHT-TO-LEFT OVERRIDE showed "evil" as "live" beside it).
// Any other text is returned as it is: left-to-right and neutral characters read the same
// either way.
QString isolated(const QString &text);

} // namespace ostrel::BidiText
