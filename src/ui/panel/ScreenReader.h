#pragma once

#include <QAccessible>

class QAbstractScrollArea;
class QWidget;

namespace ostrel {

// What Qt 6.4 widgets cannot say to assistive technology by themselves: that a decorative
// widget is not there for it (a symbol, a spinner, an icon stack), a role other than the
// class's own (a section title that is a header), and which of a set of choices is selected.
namespace ScreenReader {

// Puts the program's interfaces for what is marked here in place; each function below does it
// on its first call. Called early where another factory must be asked before them
// (AccessibleExtents).
void installInterfaces();

void hide(QWidget *widget);
bool isHidden(const QWidget *widget);

void setRole(QWidget *widget, QAccessible::Role role);

// Marks `widget` as one of a set of choices (selectable) and says whether it is the chosen one,
// so that a screen reader hears "selected" as a state and not only in the name. A button keeps
// its press action.
void setSelected(QWidget *widget, bool selected);
bool isSelected(const QWidget *widget);

// Qt 6.4's interface of a scroll area hands out its children by an index it never checks: a
// client asking for a child by a count it read before a scroll bar went away reads past the list
// and takes the program down. The area's interface here answers such a question with nothing.
void boundChildren(QAbstractScrollArea *area);

} // namespace ScreenReader

} // namespace ostrel
