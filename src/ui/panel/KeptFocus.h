#pragma once

#include <Qt>

class QWidget;

namespace ostrel {

// A button that the work it starts disables (Restore while the restore runs, Save while the
// capture does) would hand the keyboard focus on to the next control, and a person who pressed it
// from the keyboard would find the focus moved to a row or a footer button. Disabled with the
// focus, it leaves the focus with its parent instead, where nothing is ringed; enabled again, it
// takes the focus back unless something else has taken it meanwhile.
namespace KeptFocus {

// Enables or disables `control` as QWidget::setEnabled does, keeping its focus as above.
void setEnabled(QWidget *control, bool enabled);

// Gives `control` the focus; a disabled one gets it the moment it is enabled again (its parent
// holds it meanwhile), unless something else takes the focus first.
void give(QWidget *control, Qt::FocusReason reason);

} // namespace KeptFocus

} // namespace ostrel
