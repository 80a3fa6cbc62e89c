#pragma once

#include <QString>

namespace ostrel {

// What a person does on this desktop so that the program may read and move windows, in the
// desktop's own terms.
struct AccessAdvice {
    // What to do, as the start of a sentence that the caller ends (", then Recheck."): "Run a
    // window manager that supports EWMH".
    QString step = QStringLiteral("Run a window manager that supports EWMH");
    // What access is on this desktop, for the access row of the settings.
    QString meaning =
        QStringLiteral("Access means a window manager that supports EWMH is running.");

    friend bool operator==(const AccessAdvice &, const AccessAdvice &) = default;
};

// Tells what stands between the program and the windows now. A backend answers on the main
// thread, quickly (it may ask the desktop); the answer matters while access is missing.
class AccessGuide {
public:
    virtual ~AccessGuide() = default;
    virtual AccessAdvice advice() = 0;
};

} // namespace ostrel
