#pragma once

#include "model/BidiText.h"

#include <QString>

#include <optional>

namespace ostrel {

// How a window is named to the user everywhere: its application, and for a browser window the
// host name of the page, after an em dash. Titles are never kept, so never shown.
inline QString windowLabel(const QString &appName, const std::optional<QString> &hostname)
{
    if (!hostname || hostname->isEmpty()) {
        return appName;
    }
    // Both come from outside: neither may turn the other around.
    return BidiText::isolated(appName) + QStringLiteral(" — ") + BidiText::isolated(*hostname);
}

} // namespace ostrel
