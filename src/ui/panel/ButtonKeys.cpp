/*
 * Turns Return or keypad Enter on a focused, enabled, visible, non-checkable button into one
 * click, through a single event filter on the whole application. The filter claims the key at
 * ShortcutOverride, so a window shortcut bound to the same key never fires, then clicks at the
 * KeyPress that follows. pressesButton holds the test the filter applies, and install adds the
 * filter at most once, finding an earlier one by its object name.
 */
#include "ui/panel/ButtonKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace ostrel {

namespace {

// The name by which install recognises a filter it has already added to the application.
const QString filterName = QStringLiteral("ostrel-button-keys");

class EnterPressesButtons final : public QObject {
public:
    explicit EnterPressesButtons(QObject *parent)
        : QObject(parent)
    {
        setObjectName(filterName);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
            return false;
        }
        // Any object may be watched; an event for anything other than a button passes on
        // untouched.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!button || !ButtonKeys::pressesButton(button, *key)) {
            return false;
        }
        if (type == QEvent::ShortcutOverride) {
            // The button takes the key: the window's Return shortcut does not run.
            event->accept();
            return true;
        }
        // Held down, the key presses once.
        if (!key->isAutoRepeat()) {
            button->click();
        }
        return true;
    }
};

} // namespace

bool ButtonKeys::pressesButton(const QWidget *widget, const QKeyEvent &event)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (!button || button->isCheckable() || !button->isEnabled() || !button->isVisible()
        || !button->hasFocus()) {
        return false;
    }
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) {
        return false;
    }
    // Keypad Enter carries KeypadModifier, which is masked out: Enter on the keypad leaves
    // NoModifier and counts, while Shift+Return or Ctrl+Return keeps a bit and does not.
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

void ButtonKeys::install(QApplication &application)
{
    // Only the application's direct children are searched, so a second call finds the first filter
    // and returns.
    if (application.findChild<QObject *>(filterName, Qt::FindDirectChildrenOnly)) {
        return;
    }
    // Parented to the application, the filter lives as long as it does.
    application.installEventFilter(new EnterPressesButtons(&application));
}

} // namespace ostrel
