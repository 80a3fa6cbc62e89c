/*
 * Draws a rounded key-cap holding a shortcut's text and keeps that text current. The constructor,
 * setShortcut and each keyboard layout revision all go through relabel, which rebuilds the text
 * and then asks for a new layout and a repaint. sizeHint and the static widthFor measure the text
 * with the same font and padding, so widthFor gives a badge's width before any badge exists.
 */
#include "ui/panel/ShortcutBadge.h"

#include "model/ShortcutFormatter.h"
#include "platform/KeyboardLayoutObserver.h"
#include "ui/panel/Theme.h"
#include "ui/panel/UiFont.h"

#include <QPainter>

namespace ostrel {

namespace {

constexpr int horizontalPadding = 5;
constexpr int verticalPadding = 2;
constexpr qreal cornerRadius = 5;

QFont badgeFont()
{
    return UiFont::rounded(11, QFont::Medium);
}

} // namespace

ShortcutBadge::ShortcutBadge(const Shortcut &shortcut, KeyboardLayoutObserver *keyboardLayout,
                             QWidget *parent)
    : QWidget(parent)
    , shortcut_(shortcut)
    , keyboardLayout_(keyboardLayout)
{
    setFont(badgeFont());
    // Fixed in both directions, and minimumSizeHint returns sizeHint, so a layout can never
    // squeeze the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (keyboardLayout) {
        connect(keyboardLayout, &KeyboardLayoutObserver::revisionChanged, this,
                &ShortcutBadge::relabel);
    }
    // Run here so that text_ is filled before the first sizeHint or paint.
    relabel();
}

void ShortcutBadge::setShortcut(const Shortcut &shortcut)
{
    shortcut_ = shortcut;
    relabel();
}

void ShortcutBadge::relabel()
{
    // Formed afresh each time: the key's name comes from the keyboard layout in use now.
    text_ = ShortcutFormatter::text(shortcut_, labelsOf(keyboardLayout_));
    setAccessibleName(QStringLiteral("Shortcut ") + text_);
    updateGeometry();
    update();
}

int ShortcutBadge::widthFor(const Shortcut &shortcut, KeyboardLayoutObserver *keyboardLayout)
{
    const QString text = ShortcutFormatter::text(shortcut, labelsOf(keyboardLayout));
    // Must agree with sizeHint: the same font the constructor sets and the same padding on each
    // side, e.g. text 40 px wide gives 50.
    return QFontMetrics(badgeFont()).horizontalAdvance(text) + 2 * horizontalPadding;
}

QSize ShortcutBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text_) + 2 * horizontalPadding,
                 metrics.height() + 2 * verticalPadding);
}

void ShortcutBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::primary(palette(), 0.07));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setPen(Theme::primary(palette()));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

} // namespace ostrel
