/*
 * A round button painted with an info symbol that opens and closes a popup holding its explanation
 * text, which is also its tooltip. A click toggles setShown, and each opening builds a new
 * InfoPopover. Closing it, whether from the button, a click outside or the window system, deletes
 * the popover. Its destroyed signal then emits shownChanged(false), so the button reports every
 * close, not only its own. isShown depends on popover_ being set and the popover being visible.
 */
#include "ui/panel/InfoButton.h"

#include "platform/WorkAreas.h"

#include "ui/panel/PlainLabel.h"
#include "ui/panel/PlainText.h"
#include "ui/panel/Symbols.h"
#include "ui/panel/Theme.h"
#include "ui/panel/UiFont.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Passed to Symbols::side both for the size hint and for the painted square, so the symbol fills
// exactly the space the button asks for.
constexpr double symbolSize = 12.5;

// The popover: a frameless popup, so the click outside it that closes it is handled by Qt. It
// tells the button when it closes, however that happens.
class InfoPopover : public QFrame {
public:
    // The button is the parent, so a popover still open is deleted along with the button.
    InfoPopover(const QString &text, QWidget *owner)
        : QFrame(owner, Qt::Popup | Qt::FramelessWindowHint)
    {
        setObjectName(QStringLiteral("info-popover"));
        // Every close deletes the popover, and openPopover relies on that deletion to learn that
        // it has closed.
        setAttribute(Qt::WA_DeleteOnClose);
        // The click on the button that closes the popover must not open it again.
        setAttribute(Qt::WA_NoMouseReplay);
        setFrameShape(QFrame::NoFrame);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(InfoButton::popoverPadding, InfoButton::popoverPadding,
                                   InfoButton::popoverPadding, InfoButton::popoverPadding);
        auto *label = new PlainLabel(text);
        label->setFont(UiFont::callout());
        label->setWordWrap(true);
        // A fixed width gives the wrapped text one width to break at, so adjustSize in openPopover
        // yields the matching height.
        label->setFixedWidth(InfoButton::popoverWidth);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(Theme::primary(palette(), 0.18));
        // The half-pixel inset puts the one-pixel border on the outermost pixels inside the widget
        // instead of half outside it.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

} // namespace

InfoButton::InfoButton(const QString &text, const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("info-button"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setExplanation(text);
    setLabel(label);
    // Only clicked drives the toggle; setShown ignores a request for the state it is already in.
    connect(this, &QAbstractButton::clicked, this, [this] { setShown(!isShown()); });
}

void InfoButton::setExplanation(const QString &text)
{
    explanation_ = text;
    PlainText::setToolTip(this, text);
}

void InfoButton::setLabel(const QString &label)
{
    setAccessibleName(label);
}

bool InfoButton::isShown() const
{
    return popover_ && popover_->isVisible();
}

void InfoButton::setShown(bool shown)
{
    // Without this guard a second open would build another popover and overwrite popover_.
    if (shown == isShown()) {
        return;
    }
    if (shown) {
        openPopover();
    } else if (popover_) {
        popover_->close();
    }
}

void InfoButton::openPopover()
{
    auto *popover = new InfoPopover(explanation_, this);
    popover_ = popover;
    // The closed state is reported from the destruction rather than from setShown, so closes that
    // Qt makes itself are reported too.
    connect(popover, &QObject::destroyed, this, [this] { emit shownChanged(false); });
    // The size must be settled before it is used for placement below.
    popover->adjustSize();
    // Below the button, centred on it, kept inside the screen.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, height() + 4));
    // For example, a button 20 wide and a popover 280 wide give an anchor 10 pixels in from the
    // button's left edge and a left edge 140 pixels left of that anchor.
    QRect place(anchor - QPoint(popover->width() / 2, 0), popover->size());
    const QRect area = WorkAreas::availableAt(mapToGlobal(rect().center()));
    if (area.isValid() && place.bottom() > area.bottom()) {
        // Above the button where there is no room below it.
        place.moveBottom(mapToGlobal(QPoint(0, -4)).y());
    }
    popover->move(WorkAreas::keptInside(place, area).topLeft());
    popover->show();
    emit shownChanged(true);
}

QSize InfoButton::sizeHint() const
{
    const int side = Symbols::side(symbolSize);
    return QSize(side, side);
}

void InfoButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int side = Symbols::side(symbolSize);
    // Integer division centres the square, so an odd leftover pixel goes below and to the right.
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    Symbols::paint(painter, square, QStringLiteral("info.circle"), Theme::secondary(palette()));
    // The button takes focus only by Tab, so the ring appears for keyboard use and not after a
    // click.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::accent(palette()), 1.5));
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace ostrel
