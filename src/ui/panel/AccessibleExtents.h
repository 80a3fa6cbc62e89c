#pragma once

class QAccessibleInterface;

namespace ostrel {

// Where the program's widgets stand, told to assistive technology in the screen's pixels.
//
// The program grows with the desktop's text through Qt's own scaling (UiScale), so at 2× every
// widget is drawn at twice its size in Qt's units. Qt's accessibility bridge (AT-SPI) reports a
// widget's place and size in those units, unscaled, on every Qt the program runs on (6.4, 6.8
// and 6.11 alike), and takes the points of a hit test in them too: a magnifier, or a click made
// through the accessibility bus, landed at half the place. The bridge cannot be told otherwise,
// so each widget's interface is wrapped in one that answers its place (rect) in the screen's
// pixels and turns a point in those pixels back into Qt's units (childAt), and the same for its
// text's characters (characterRect, offsetAtPoint); everything else is the widget's own
// interface, as Qt or the program made it. What Qt makes without a widget of its own (a tab of a
// tab bar, an item of a menu or a list) is not wrapped and still answers in Qt's units; a hit test
// finds it all the same.
//
// A Qt whose bridge scales by itself would be scaled twice; the outside test of the text size
// (`program_text_size`) measures the extents against the X server in every lane, and would say.
namespace AccessibleExtents {

// Puts the wrapping in place, at every scale: at 1 it changes nothing, but a desktop may change
// its DPI while the program runs, and Qt then scales the windows at once. Call once the
// application object is made, before the first window (an interface made before stays
// unwrapped). The program's own interface factories are installed first, so that this one,
// which Qt asks before any installed earlier, wraps what they make too.
void install();

// The interface Qt or the program made for a widget, behind the wrapping (the interface itself
// where it is not wrapped).
QAccessibleInterface *unwrapped(QAccessibleInterface *interface);

} // namespace AccessibleExtents

} // namespace ostrel
