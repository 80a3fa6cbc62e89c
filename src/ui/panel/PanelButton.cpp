/*
 * Lays out and paints a custom push button. Its face is an optional leading item (a child widget
 * or a drawn symbol), a title and an optional note, either beside them or on its own line below.
 * metrics() measures all of these in one snapshot, which sizeHint, placeLeadingWidget and
 * paintEvent each recompute and share. Every setter that can change size ends in contentChanged,
 * which asks for new geometry, places the leading widget again and repaints. The event filter does
 * the same when the leading widget is shown or hidden.
 */
#include "ui/panel/PanelButton.h"

#include "ui/panel/FocusRing.h"
#include "ui/panel/Symbols.h"
#include "ui/panel/Theme.h"
#include "ui/panel/UiFont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

// Title point size per control size; the trailing return covers values outside the enum.
double titleSize(PanelButton::ControlSize size)
{
    switch (size) {
    case PanelButton::ControlSize::mini:
        return 9;
    case PanelButton::ControlSize::small:
        return 11;
    case PanelButton::ControlSize::regular:
        return 13;
    }
    return 13;
}

// Only these two looks get a face, padding and a minimum height.
bool hasChrome(PanelButton::Look look)
{
    return look == PanelButton::Look::prominent || look == PanelButton::Look::bordered;
}

// Scales the existing alpha rather than replacing it: 0.6 applied to an alpha of 0.5 gives 0.3.
QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

// The plain look starts with the secondary tint and all others with the accent. tinted_ stays
// false, so a bordered button keeps the primary text colour until setTint is called.
PanelButton::PanelButton(const QString &title, Look look, ControlSize size, QWidget *parent)
    : QAbstractButton(parent)
    , title_(title)
    , look_(look)
    , size_(size)
    , tint_(look == Look::plain ? ThemeColor::secondary() : ThemeColor::accent())
    , titleFont_(UiFont::system(titleSize(size)))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setAccessibleName(title);
    // The focus ring radius matches the corner radius that paintEvent uses for this size.
    FocusRing::follow(this, size == ControlSize::regular ? 6 : 5);
}

void PanelButton::setTitle(const QString &title)
{
    if (title == title_) {
        return;
    }
    // The accessible name follows the title only while it still equals the old title; a name set
    // separately is kept.
    if (accessibleName() == title_) {
        setAccessibleName(title);
    }
    title_ = title;
    contentChanged();
}

// Marks the tint as explicit, which the bordered look needs before it uses it. Only a repaint
// follows, since a colour does not change the size.
void PanelButton::setTint(ThemeColor tint)
{
    tint_ = tint;
    tinted_ = true;
    update();
}

void PanelButton::setTitleFont(const QFont &font)
{
    titleFont_ = font;
    contentChanged();
}

void PanelButton::setSymbol(std::optional<QString> name, double pointSize, QFont::Weight weight)
{
    // An unchanged symbol, size and weight skips the relayout.
    if (symbol_ == name && symbolSize_ == pointSize && symbolWeight_ == weight) {
        return;
    }
    symbol_ = std::move(name);
    symbolSize_ = pointSize;
    symbolWeight_ = weight;
    contentChanged();
}

// Any previous leading widget is deleted. The new one ignores the mouse, so clicks on it press the
// button.
void PanelButton::setLeadingWidget(QWidget *widget)
{
    delete leading_;
    leading_ = widget;
    if (widget) {
        widget->setParent(this);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Its showing and hiding changes the face, so the button follows it.
        widget->installEventFilter(this);
    }
    contentChanged();
}

// No equality check: every call relayouts.
void PanelButton::setTrailingNote(std::optional<QString> note, const QFont &font, qreal opacity)
{
    note_ = std::move(note);
    noteFont_ = font;
    noteOpacity_ = opacity;
    contentChanged();
}

void PanelButton::setNoteBelow(bool below)
{
    if (below == noteBelow_) {
        return;
    }
    noteBelow_ = below;
    contentChanged();
}

void PanelButton::setSpacing(int spacing)
{
    spacing_ = spacing;
    contentChanged();
}

void PanelButton::setMinimumContentWidth(int width)
{
    minimumContentWidth_ = width;
    contentChanged();
}

void PanelButton::setContentPadding(QMargins padding)
{
    padding_ = padding;
    contentChanged();
}

// Placement uses the current rect. When the layout then applies a new size, resizeEvent places the
// widget again.
void PanelButton::contentChanged()
{
    updateGeometry();
    placeLeadingWidget();
    update();
}

bool PanelButton::showsLeadingWidget() const
{
    // Uses isHidden, so the answer depends only on whether the widget was explicitly hidden, not
    // on whether the button is on screen.
    return leading_ && !leading_->isHidden();
}

QMargins PanelButton::padding() const
{
    // Padding set through setContentPadding overrides the look's own padding, including for looks
    // without chrome.
    if (padding_) {
        return *padding_;
    }
    if (!hasChrome(look_)) {
        return {};
    }
    switch (size_) {
    case ControlSize::mini:
        return {5, 1, 5, 1};
    case ControlSize::small:
        return {8, 2, 8, 2};
    case ControlSize::regular:
        return {14, 4, 14, 4};
    }
    return {};
}

int PanelButton::minimumHeight() const
{
    if (!hasChrome(look_)) {
        return 0;
    }
    switch (size_) {
    case ControlSize::mini:
        return 16;
    case ControlSize::small:
        return 22;
    case ControlSize::regular:
        return 28;
    }
    return 0;
}

// A shown leading widget's size hint takes precedence over the symbol's square. A note beside the
// title can raise the line height; a note below adds its own height instead. Content width is the
// largest of the first line, a note below and the minimum width.
PanelButton::Metrics PanelButton::metrics() const
{
    Metrics m;
    if (showsLeadingWidget()) {
        const QSize hint = leading_->sizeHint();
        m.leadingWidth = hint.width();
        m.leadingHeight = hint.height();
    } else if (symbol_) {
        m.leadingWidth = m.leadingHeight = Symbols::side(symbolSize_);
    }
    const QFontMetrics titleMetrics(titleFont_);
    // An empty title adds neither width nor height, so usedWidth adds no spacing for it.
    m.titleWidth = title_.isEmpty() ? 0 : titleMetrics.horizontalAdvance(title_);
    m.lineHeight = std::max(m.leadingHeight, title_.isEmpty() ? 0 : titleMetrics.height());
    if (note_) {
        const QFontMetrics noteMetrics(noteFont_);
        m.noteWidth = noteMetrics.horizontalAdvance(*note_);
        if (noteBelow_) {
            m.noteHeight = noteMetrics.height();
        } else {
            m.lineHeight = std::max(m.lineHeight, noteMetrics.height());
        }
    }
    const int below = noteBelow_ ? m.noteWidth : 0;
    m.contentWidth = std::max({usedWidth(m), below, minimumContentWidth_});
    m.contentHeight = m.lineHeight + m.noteHeight;
    return m;
}

// Example: a regular bordered button with 16 pixels of content gets 16 + 4 + 4 = 24, raised to the
// minimum of 28.
QSize PanelButton::sizeHint() const
{
    const Metrics m = metrics();
    const QMargins pad = padding();
    return {m.contentWidth + pad.left() + pad.right(),
            std::max(minimumHeight(), m.contentHeight + pad.top() + pad.bottom())};
}

QColor PanelButton::foreground() const
{
    const QPalette &p = palette();
    // A disabled non-prominent button uses the tertiary colour. A disabled prominent one takes the
    // secondary colour from the active group rather than the disabled one.
    if (!isEnabled()) {
        // A disabled prominent button loses its fill, so its face must read on the bare surface.
        if (look_ == Look::prominent) {
            QPalette active = p;
            active.setCurrentColorGroup(QPalette::Active);
            return Theme::secondary(active);
        }
        return Theme::tertiary(p);
    }
    switch (look_) {
    case Look::prominent:
        return Qt::white;
    case Look::bordered:
        return tinted_ ? tint_.resolve(p) : Theme::primary(p);
    case Look::borderless:
    case Look::link:
    case Look::plain: {
        const QColor colour = tint_.resolve(p);
        // Text-only looks show a press by dropping the colour to 60% of its alpha.
        return isDown() ? withOpacity(colour, 0.6) : colour;
    }
    }
    return Theme::primary(p);
}

int PanelButton::usedWidth(const Metrics &m) const
{
    int used = 0;
    int items = 0;
    // Counts only parts wider than 0 and puts spacing between them. Example: 16 + 60 + 40 with
    // spacing 4 gives 116 + 2*4 = 124. A note below is left out.
    for (int part : {m.leadingWidth, m.titleWidth, noteBelow_ ? 0 : m.noteWidth}) {
        if (part > 0) {
            used += part;
            ++items;
        }
    }
    return used + spacing_ * std::max(0, items - 1);
}

QRect PanelButton::firstLine(const Metrics &m) const
{
    const QRect inner = rect().marginsRemoved(padding());
    // Without a note below, the whole inner rect serves as the line, and drawing centres
    // vertically within it.
    if (m.noteHeight == 0) {
        return inner;
    }
    // The two lines together are centred in the face, as one line alone is.
    const int top = inner.top() + std::max(0, (inner.height() - m.contentHeight) / 2);
    return QRect(inner.left(), top, inner.width(), m.lineHeight);
}

void PanelButton::placeLeadingWidget()
{
    if (!showsLeadingWidget()) {
        return;
    }
    const Metrics m = metrics();
    const QRect line = firstLine(m);
    // Uses the same x as paintEvent, so the widget sits exactly where a symbol would be drawn,
    // centred vertically in the line.
    const int left = line.left() + std::max(0, (line.width() - usedWidth(m)) / 2);
    leading_->setGeometry(left, line.top() + (line.height() - m.leadingHeight) / 2, m.leadingWidth,
                          m.leadingHeight);
}

void PanelButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    // Placement depends on rect(), so each resize places the widget again.
    placeLeadingWidget();
}

bool PanelButton::eventFilter(QObject *watched, QEvent *event)
{
    // ShowToParent and HideToParent arrive when the child is shown or hidden explicitly, which
    // switches metrics between the widget and the symbol.
    if (watched == leading_
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        contentChanged();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void PanelButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &p = palette();
    // The half-pixel inset makes the bordered look's 1-pixel pen land on whole pixels.
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = size_ == ControlSize::regular ? 6 : 5;

    if (look_ == Look::prominent) {
        QColor fill =
            isEnabled() ? tint_.resolve(p) : Theme::primary(p, Theme::isDark(p) ? 0.16 : 0.08);
        if (isDown()) {
            fill = fill.darker(118);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(face, radius, radius);
    } else if (look_ == Look::bordered) {
        painter.setPen(QPen(Theme::primary(p, 0.16), 1));
        // The bordered face fills more strongly while pressed.
        painter.setBrush(Theme::primary(p, isDown() ? 0.16 : (Theme::isDark(p) ? 0.10 : 0.03)));
        painter.drawRoundedRect(face, radius, radius);
    }

    const Metrics m = metrics();
    const QRect line = firstLine(m);
    // Centres the first line; when it is wider than the face it starts at the left edge and
    // overflows on the right.
    int x = line.left() + std::max(0, (line.width() - usedWidth(m)) / 2);
    const QColor colour = foreground();

    if (m.leadingWidth > 0) {
        // A shown leading widget paints itself, so here its space is only skipped; the symbol is
        // drawn only when no widget is shown.
        if (!showsLeadingWidget() && symbol_) {
            const int side = Symbols::side(symbolSize_);
            const QRectF square(x, line.top() + (line.height() - side) / 2.0, side, side);
            Symbols::paint(painter, square, *symbol_, colour, symbolWeight_);
        }
        x += m.leadingWidth + spacing_;
    }
    if (m.titleWidth > 0) {
        painter.setFont(titleFont_);
        painter.setPen(colour);
        painter.drawText(QRect(x, line.top(), m.titleWidth + 1, line.height()),
                         Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title_);
        x += m.titleWidth + spacing_;
    }
    if (note_ && m.noteWidth > 0) {
        painter.setFont(noteFont_);
        painter.setPen(withOpacity(colour, noteOpacity_));
        // A note below is centred on its own width, in the row directly under the first line.
        if (noteBelow_) {
            x = line.left() + std::max(0, (line.width() - m.noteWidth) / 2);
            painter.drawText(QRect(x, line.bottom() + 1, m.noteWidth + 1, m.noteHeight),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, *note_);
        } else {
            painter.drawText(QRect(x, line.top(), m.noteWidth + 1, line.height()),
                             Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, *note_);
        }
    }
}

} // namespace ostrel
