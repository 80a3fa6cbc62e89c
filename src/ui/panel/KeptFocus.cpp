#include "ui/panel/KeptFocus.h"

#include <QPointer>
#include <QWidget>

namespace ostrel {

namespace {

// Where a disabled control left its focus, kept with the control.
class Parked final : public QObject {
public:
    Parked(QWidget *control, QWidget *at)
        : QObject(control)
        , at(at)
    {
        setObjectName(QStringLiteral("kept-focus"));
    }

    QPointer<QWidget> at;
};

Parked *parkedOf(QWidget *control)
{
    // Parked has no meta-object of its own: found by its name, it is one.
    return static_cast<Parked *>(
        control->findChild<QObject *>(QStringLiteral("kept-focus"), Qt::FindDirectChildrenOnly));
}

void park(QWidget *control, QWidget *parent, Qt::FocusReason reason)
{
    delete parkedOf(control);
    new Parked(control, parent);
    parent->setFocus(reason);
}

} // namespace

void KeptFocus::setEnabled(QWidget *control, bool enabled)
{
    if (!control || enabled == control->isEnabled()) {
        return;
    }
    if (!enabled) {
        QWidget *parent = control->parentWidget();
        // The window's own focus counts, so a panel that is not active keeps it too.
        if (parent && control->window()->focusWidget() == control) {
            park(control, parent, Qt::OtherFocusReason);
        }
        control->setEnabled(false);
        return;
    }
    control->setEnabled(true);
    if (Parked *parked = parkedOf(control)) {
        const QPointer<QWidget> at = parked->at;
        delete parked;
        if (at && control->window()->focusWidget() == at && control->isVisible()) {
            control->setFocus(Qt::OtherFocusReason);
        }
    }
}

void KeptFocus::give(QWidget *control, Qt::FocusReason reason)
{
    if (!control) {
        return;
    }
    if (control->isEnabled()) {
        delete parkedOf(control);
        control->setFocus(reason);
    } else if (QWidget *parent = control->parentWidget()) {
        park(control, parent, reason);
    }
}

} // namespace ostrel
