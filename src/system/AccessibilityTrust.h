#pragma once

#include "model/AccessTexts.h"

namespace ostrel {

// Whether the program may read and move other applications' windows.
//
// A backend must answer at once without prompting the user, from any thread, and must reflect
// a withdrawal of trust on the next call (the services ask again at the start and the end of
// an operation and treat a change in between as lost permission).
class AccessibilityTrust {
public:
    virtual ~AccessibilityTrust() = default;
    virtual bool isProcessTrusted() = 0;
    // What access is on this desktop and what a person does without it, in the desktop's own
    // words. Asked on the main thread whenever the trust is published again, so the words may
    // follow what is missing now.
    virtual AccessTexts accessTexts() = 0;
};

} // namespace ostrel
