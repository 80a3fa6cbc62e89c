#pragma once

namespace ostrel {

// Picks the window system the panel is shown on, before the application object exists: the X
// server of DISPLAY when it answers (Xwayland on a Wayland desktop, where the program's windows
// stay), else a Wayland compositor (the panel is shown, but cannot be placed by the program). Qt
// itself gives up with an abort when the window system it was told to use cannot be opened, so this
// looks first. A platform named in QT_QPA_PLATFORM is left as it is. False when there is no display
// to show anything on.
bool choosePlatform();

} // namespace ostrel
