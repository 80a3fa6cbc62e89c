#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace ostrel {

// Puts the session's folders in order before anything asks Qt where they are, so that the store,
// the settings and the socket all follow the XDG rules:
// - HOME unset, empty or relative: the home folder of the user's passwd entry (as GLib and the
//   shells do), which Qt would otherwise take for "/", making the store under /.local/share;
// - XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR that are
//   not absolute are ignored (unset), as the rules demand, instead of being taken relative to
//   whatever folder the program was started from; relative entries of XDG_DATA_DIRS and
//   XDG_CONFIG_DIRS are dropped.
// Changes the process environment; run it first in main(). Returns the one line to say when no
// home folder can be found at all: the program must not start then.
std::optional<QString> settleXdgEnvironment();
// The same with the passwd entry's home folder given (empty when there is none), for tests.
std::optional<QString> settleXdgEnvironment(const std::function<QString()> &passwdHome);

} // namespace ostrel
