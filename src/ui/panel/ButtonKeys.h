#pragma once

class QApplication;
class QKeyEvent;
class QWidget;

namespace ostrel {

// Return and the keypad's Enter press the focused push button, as Space does: on Linux desktops
// Enter activates the focused button. The key goes to the button before a shortcut of its window
// sees it, so Return on a focused Cancel cancels rather than running the window's own action. A
// control that toggles (a check box, a switch, a choice of a group) keeps Return for its window.
namespace ButtonKeys {

// Puts the rule in place for every window of the application; later calls do nothing.
void install(QApplication &application);

// Whether `event`, sent to `widget`, is such a press.
bool pressesButton(const QWidget *widget, const QKeyEvent &event);

} // namespace ButtonKeys

} // namespace ostrel
