#include "ui/panel/AccessibleExtents.h"

#include "ui/illustrations/HairlineCanvas.h"
#include "ui/illustrations/HairlineRouteIntroduction.h"
#include "ui/panel/ScreenReader.h"

#include <QAccessible>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <utility>

namespace ostrel {

namespace {

// How a widget's screen turns Qt's units into its pixels. Qt keeps a screen's top left where it
// is and scales what lies beyond it, so a point on the monitor right of a scaled one is not
// simply twice as far from the origin.
struct Scale {
    QPoint origin;
    qreal ratio = 1.0;

    static Scale of(const QObject *object)
    {
        const auto *widget = qobject_cast<const QWidget *>(object);
        const QScreen *screen = widget ? widget->screen() : nullptr;
        return screen ? Scale{screen->geometry().topLeft(), screen->devicePixelRatio()} : Scale{};
    }

    QRect toPixels(const QRect &units) const
    {
        if (units.isNull()) {
            return units;
        }
        auto scaled = [this](int value, int from) {
            return from + int(std::lround((value - from) * ratio));
        };
        const int left = scaled(units.x(), origin.x());
        const int top = scaled(units.y(), origin.y());
        return {left, top, int(std::lround(units.width() * ratio)),
                int(std::lround(units.height() * ratio))};
    }

    // The point in Qt's units whose pixels hold `pixel`.
    QPoint toUnits(const QPoint &pixel) const
    {
        auto unscaled = [this](int value, int from) {
            return from + int(std::floor((value - from) / ratio));
        };
        return {unscaled(pixel.x(), origin.x()), unscaled(pixel.y(), origin.y())};
    }
};

// The widget's interface as Qt or the program made it (its "own"), answering its place in the
// screen's pixels. Qt's cache holds both for the widget and hands out the newer, this one: every
// interface the bridge reaches through a widget (parent, children, focus, an event's source) is
// therefore one of these. (A Qt built with its own assertions on refuses a second interface for
// one object; the Qt of a distribution is not.) The own interface is deleted with this one; Qt
// deletes both when the widget goes, in either order, so the own one is only used while the
// cache still holds it.
//
// A widget with text (a field, a label) says where each character stands too, for a magnifier
// that follows the caret: those places, and the point asked for an offset, are turned the same
// way.
class NativeExtents : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    explicit NativeExtents(QAccessibleInterface *own)
        : own_(own)
        , ownId_(QAccessible::uniqueId(own))
        , object_(own->object())
    {
    }

    ~NativeExtents() override
    {
        if (own()) {
            QAccessible::deleteAccessibleInterface(ownId_);
        }
    }

    NativeExtents(const NativeExtents &) = delete;
    NativeExtents &operator=(const NativeExtents &) = delete;

    QAccessibleInterface *own() const
    {
        return QAccessible::accessibleInterface(ownId_) == own_ ? own_ : nullptr;
    }

    bool isValid() const override
    {
        const QAccessibleInterface *own = this->own();
        return own && own->isValid();
    }

    QObject *object() const override { return object_; }

    QWindow *window() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->window() : nullptr;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->relations(match)
                   : QList<QPair<QAccessibleInterface *, QAccessible::Relation>>();
    }

    QAccessibleInterface *focusChild() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->focusChild() : nullptr;
    }

    // The own interface finds a child at a point in Qt's units, and knows its children best (a
    // list finds its row without asking each). But where it compares the point with the places
    // its children give, those of the wrapped ones are in the screen's pixels: what it finds is
    // taken only where that child's place holds the point, and otherwise each child is asked
    // here, the topmost (the last) first.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QAccessibleInterface *own = this->own();
        if (!own) {
            return nullptr;
        }
        const Scale scale = Scale::of(object_);
        const QPoint units = scale.toUnits(QPoint(x, y));
        if (QAccessibleInterface *found = own->childAt(units.x(), units.y())) {
            if (placeOf(found, scale).contains(x, y)) {
                return found;
            }
        }
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *found = child(i);
            if (found && found->isValid() && !found->state().invisible
                && placeOf(found, scale).contains(x, y)) {
                return found;
            }
        }
        return nullptr;
    }

    QAccessibleInterface *parent() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->parent() : nullptr;
    }

    QAccessibleInterface *child(int index) const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->child(index) : nullptr;
    }

    int childCount() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->childCount() : 0;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->indexOfChild(child) : -1;
    }

    QString text(QAccessible::Text kind) const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->text(kind) : QString();
    }

    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (QAccessibleInterface *own = this->own()) {
            own->setText(kind, text);
        }
    }

    QRect rect() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? Scale::of(object_).toPixels(own->rect()) : QRect();
    }

    QAccessible::Role role() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->role() : QAccessible::NoRole;
    }

    QAccessible::State state() const override
    {
        const QAccessibleInterface *own = this->own();
        QAccessible::State gone;
        gone.invalid = true;
        return own ? own->state() : gone;
    }

    QColor foregroundColor() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->foregroundColor() : QColor();
    }

    QColor backgroundColor() const override
    {
        const QAccessibleInterface *own = this->own();
        return own ? own->backgroundColor() : QColor();
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        QAccessibleInterface *own = this->own();
        if (type == QAccessible::TextInterface) {
            return ownText() ? static_cast<QAccessibleTextInterface *>(this) : nullptr;
        }
        return own ? own->interface_cast(type) : nullptr;
    }

    void virtual_hook(int id, void *data) override
    {
        if (QAccessibleInterface *own = this->own()) {
            own->virtual_hook(id, data);
        }
    }

    // The text, as the widget's own interface gives it; only where and at which point are
    // turned.
    QRect characterRect(int offset) const override
    {
        const QAccessibleTextInterface *text = ownText();
        return text ? Scale::of(object_).toPixels(text->characterRect(offset)) : QRect();
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QAccessibleTextInterface *text = ownText();
        return text ? text->offsetAtPoint(Scale::of(object_).toUnits(point)) : -1;
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (const QAccessibleTextInterface *text = ownText()) {
            text->selection(selectionIndex, startOffset, endOffset);
        }
    }

    int selectionCount() const override
    {
        const QAccessibleTextInterface *text = ownText();
        return text ? text->selectionCount() : 0;
    }

    void addSelection(int startOffset, int endOffset) override
    {
        if (QAccessibleTextInterface *text = ownText()) {
            text->addSelection(startOffset, endOffset);
        }
    }

    void removeSelection(int selectionIndex) override
    {
        if (QAccessibleTextInterface *text = ownText()) {
            text->removeSelection(selectionIndex);
        }
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (QAccessibleTextInterface *text = ownText()) {
            text->setSelection(selectionIndex, startOffset, endOffset);
        }
    }

    int cursorPosition() const override
    {
        const QAccessibleTextInterface *text = ownText();
        return text ? text->cursorPosition() : 0;
    }

    void setCursorPosition(int position) override
    {
        if (QAccessibleTextInterface *text = ownText()) {
            text->setCursorPosition(position);
        }
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QAccessibleTextInterface *text = ownText();
        return text ? text->text(startOffset, endOffset) : QString();
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const QAccessibleTextInterface *text = ownText();
        return text ? text->textBeforeOffset(offset, boundary, startOffset, endOffset) : QString();
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const QAccessibleTextInterface *text = ownText();
        return text ? text->textAfterOffset(offset, boundary, startOffset, endOffset) : QString();
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const QAccessibleTextInterface *text = ownText();
        return text ? text->textAtOffset(offset, boundary, startOffset, endOffset) : QString();
    }

    int characterCount() const override
    {
        const QAccessibleTextInterface *text = ownText();
        return text ? text->characterCount() : 0;
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        if (QAccessibleTextInterface *text = ownText()) {
            text->scrollToSubstring(startIndex, endIndex);
        }
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = -1;
        const QAccessibleTextInterface *text = ownText();
        return text ? text->attributes(offset, startOffset, endOffset) : QString();
    }

private:
    // A child in the screen's pixels. One Qt makes without a widget of its own (a tab, a menu
    // item) answers in Qt's units: it is left as Qt made it, as Qt's interfaces take such a
    // child back by its type.
    static QRect placeOf(QAccessibleInterface *child, const Scale &scale)
    {
        return dynamic_cast<NativeExtents *>(child) ? child->rect() : scale.toPixels(child->rect());
    }

    QAccessibleTextInterface *ownText() const
    {
        QAccessibleInterface *own = this->own();
        return own ? own->textInterface() : nullptr;
    }

    QAccessibleInterface *own_;
    QAccessible::Id ownId_;
    QPointer<QObject> object_;
};

// The widget whose own interface is being made: meanwhile this factory stands aside, so that
// Qt's query reaches the factory that makes it.
QObject *unwrapping = nullptr;

QAccessibleInterface *wrappingFactory(const QString &, QObject *object)
{
    if (!object || object == unwrapping || !object->isWidgetType()) {
        return nullptr;
    }
    QObject *const outer = std::exchange(unwrapping, object);
    QAccessibleInterface *own = QAccessible::queryAccessibleInterface(object);
    unwrapping = outer;
    if (!own || dynamic_cast<NativeExtents *>(own)) {
        return nullptr;
    }
    return new NativeExtents(own);
}

} // namespace

void AccessibleExtents::install()
{
    // Also at 1, where the wrapping changes nothing: a desktop may change its DPI while the
    // program runs, and Qt then scales its windows at once.
    //
    // Qt asks the factory installed last first: each of the program's own goes in before this
    // one, or what it makes would stand beside the wrapping instead of inside it.
    ScreenReader::installInterfaces();
    HairlineCanvas::installAccessibleInterface();
    HairlineRouteIntroduction::installAccessibleInterface();
    QAccessible::installFactory(wrappingFactory);
}

QAccessibleInterface *AccessibleExtents::unwrapped(QAccessibleInterface *interface)
{
    if (auto *wrapped = dynamic_cast<NativeExtents *>(interface)) {
        return wrapped->own();
    }
    return interface;
}

} // namespace ostrel
