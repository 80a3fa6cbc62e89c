/*
 * Gives assistive technology what marked widgets cannot say by themselves, through one
 * accessibility factory that reads dynamic properties. hide, setRole, setSelected and
 * boundChildren each make sure the factory is installed, set a property, and drop any interface Qt
 * made earlier, so that the next query reaches the factory. The factory returns a bounded
 * scroll-area interface for marked scroll areas, an AdjustedAccessible for widgets carrying a
 * role, hidden or selection mark, and nullptr for everything else, which leaves those widgets to
 * Qt's usual interfaces.
 */
#include "ui/panel/ScreenReader.h"

#include "ui/panel/AccessibleExtents.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace ostrel {

namespace {

// The setters, the factory and AdjustedAccessible::state all read these names; state reads the
// hidden and selected marks live on each query.
const char *const hiddenProperty = "ostrelScreenReaderHidden";
const char *const roleProperty = "ostrelScreenReaderRole";
const char *const selectedProperty = "ostrelScreenReaderSelected";
const char *const boundedProperty = "ostrelScreenReaderBounded";

class AdjustedAccessible : public QAccessibleWidget {
public:
    AdjustedAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    // Because this interface replaces Qt's own for a marked button, the button's checkable,
    // checked and pressed states are copied from the button itself.
    QAccessible::State state() const override
    {
        QAccessible::State result = QAccessibleWidget::state();
        if (widget()->property(hiddenProperty).toBool()) {
            result.invisible = true;
            result.focusable = false;
        }
        const QVariant selected = widget()->property(selectedProperty);
        if (selected.isValid()) {
            result.selectable = true;
            result.selected = selected.toBool();
        }
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget())) {
            result.checkable = button->isCheckable();
            result.checked = button->isChecked();
            result.pressed = button->isDown();
        }
        return result;
    }

    // A button made here still presses, as Qt's own button interface lets it.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (qobject_cast<const QAbstractButton *>(widget()) && widget()->isEnabled()) {
            // The press action comes first, and is offered only while the button is enabled.
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &action) override
    {
        auto *button = qobject_cast<QAbstractButton *>(widget());
        // A press on a disabled button is answered without doing anything; other actions go to the
        // base class.
        if (button && action == pressAction()) {
            if (button->isEnabled()) {
                button->click();
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QString text(QAccessible::Text kind) const override
    {
        // A marked label no longer uses Qt's label interface, so when it has no accessible name
        // its text serves as the name.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const auto *label = qobject_cast<const QLabel *>(widget())) {
                return label->text();
            }
        }
        return QAccessibleWidget::text(kind);
    }
};

// A scroll area's children as Qt lists them (the viewport, then the containers of the scroll bars
// that show, then a corner widget that shows), asked for by an index that is checked.
class BoundedScrollAreaAccessible : public QAccessibleWidget {
public:
    explicit BoundedScrollAreaAccessible(QAbstractScrollArea *area)
        : QAccessibleWidget(area, QAccessible::Client)
    {
    }

    bool isValid() const override
    {
        // A scroll area without a viewport counts as invalid, since its list of children would
        // lack its first entry.
        return QAccessibleWidget::isValid() && area() && area()->viewport();
    }

    int childCount() const override { return int(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        // The list is built anew on each call, so an index read before a scroll bar was hidden now
        // falls outside it and gets nullptr.
        const QWidgetList list = children();
        if (index < 0 || index >= list.size()) {
            return nullptr;
        }
        return QAccessible::queryAccessibleInterface(list.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child) {
            return -1;
        }
        // Answers -1 for a null child or one that is not in the current list.
        return int(children().indexOf(qobject_cast<QWidget *>(child->object())));
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        if (!area() || !area()->isVisible()) {
            return nullptr;
        }
        for (QWidget *child : children()) {
            // x and y are screen coordinates, so each child's rectangle is mapped to global
            // coordinates before the test.
            if (QRect(child->mapToGlobal(QPoint(0, 0)), child->size()).contains(x, y)) {
                return QAccessible::queryAccessibleInterface(child);
            }
        }
        return nullptr;
    }

private:
    QAbstractScrollArea *area() const { return qobject_cast<QAbstractScrollArea *>(object()); }

    QWidgetList children() const
    {
        QWidgetList list;
        const QAbstractScrollArea *scroll = area();
        if (!scroll) {
            return list;
        }
        if (QWidget *viewport = scroll->viewport()) {
            list.append(viewport);
        }
        for (const QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
            if (bar && bar->isVisible() && bar->parentWidget()) {
                // The scroll bar's parent, the container, is what is listed, and not the bar
                // itself.
                list.append(bar->parentWidget());
            }
        }
        if (QWidget *corner = scroll->cornerWidget(); corner && corner->isVisible()) {
            list.append(corner);
        }
        return list;
    }
};

QAccessibleInterface *adjustedFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget) {
        return nullptr;
    }
    // The bounded mark wins over every other mark, but only for a widget that really is a scroll
    // area.
    if (widget->property(boundedProperty).toBool()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
            return new BoundedScrollAreaAccessible(area);
        }
    }
    const QVariant role = widget->property(roleProperty);
    const bool hidden = widget->property(hiddenProperty).toBool();
    const bool selectable = widget->property(selectedProperty).isValid();
    // Returning nullptr lets Qt build its usual interface for any unmarked widget.
    if (!role.isValid() && !hidden && !selectable) {
        return nullptr;
    }
    // An explicit role comes first; a button that is only hidden or selectable keeps the Button
    // role; anything else becomes Client.
    QAccessible::Role chosen = QAccessible::Client;
    if (role.isValid()) {
        chosen = QAccessible::Role(role.toInt());
    } else if (qobject_cast<QAbstractButton *>(widget)) {
        chosen = QAccessible::Button;
    }
    return new AdjustedAccessible(widget, chosen);
}

// An interface made before the widget was marked (a label makes one as soon as its text is set)
// is dropped, so the next one asked for comes from the factory above.
void forgetEarlierInterface(QWidget *widget)
{
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    // The interface may come wrapped by AccessibleExtents, so the test looks at the unwrapped one;
    // one made by this file is kept.
    const QAccessibleInterface *own = AccessibleExtents::unwrapped(existing);
    if (existing && !dynamic_cast<const AdjustedAccessible *>(own)
        && !dynamic_cast<const BoundedScrollAreaAccessible *>(own)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
    }
}

} // namespace

void ScreenReader::installInterfaces()
{
    // The static is set on the first call only, so the factory is installed once per process
    // however many widgets are marked.
    static const bool installed = [] {
        QAccessible::installFactory(adjustedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ScreenReader::hide(QWidget *widget)
{
    installInterfaces();
    widget->setProperty(hiddenProperty, true);
    forgetEarlierInterface(widget);
}

bool ScreenReader::isHidden(const QWidget *widget)
{
    return widget->property(hiddenProperty).toBool();
}

// The first call creates the mark and so replaces the interface. Later calls send a selection
// state change only when the value actually flips, so setting true twice sends nothing.
void ScreenReader::setSelected(QWidget *widget, bool selected)
{
    installInterfaces();
    const QVariant before = widget->property(selectedProperty);
    widget->setProperty(selectedProperty, selected);
    if (!before.isValid()) {
        forgetEarlierInterface(widget);
        return;
    }
    if (before.toBool() != selected) {
        QAccessible::State changed;
        changed.selected = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

bool ScreenReader::isSelected(const QWidget *widget)
{
    return widget->property(selectedProperty).toBool();
}

void ScreenReader::setRole(QWidget *widget, QAccessible::Role role)
{
    installInterfaces();
    widget->setProperty(roleProperty, int(role));
    forgetEarlierInterface(widget);
}

void ScreenReader::boundChildren(QAbstractScrollArea *area)
{
    installInterfaces();
    area->setProperty(boundedProperty, true);
    forgetEarlierInterface(area);
}

} // namespace ostrel
