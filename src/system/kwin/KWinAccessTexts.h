#pragma once

#include "model/AccessTexts.h"

namespace ostrel::kwin {

// Access on KDE Plasma on Wayland is the window script KWin runs for the program, which the
// program loads itself (again at a Recheck): there is nothing to grant, only to wait for KWin.
AccessTexts scriptAccessTexts();

} // namespace ostrel::kwin
