/*
 * Lays out a form row's label through a FormTitleBlock: a title, an optional information button,
 * and an optional subtitle in the subheadline font, with no margins and 2 px between the lines.
 */
#include "ui/panel/FormRowLabel.h"

#include "ui/panel/PlainLabel.h"
#include "ui/panel/UiFont.h"

namespace ostrel {

FormRowLabel::FormRowLabel(const QString &title, std::optional<QString> subtitle,
                           std::optional<QString> info, QWidget *parent)
    : QWidget(parent)
    , block_(this, title, subtitle, info,
             {QStringLiteral("form-row-title"), QStringLiteral("form-row-subtitle"),
              UiFont::subheadline(), QMargins(0, 0, 0, 0), 2})
{
}

void FormRowLabel::setTitle(const QString &title)
{
    block_.setTitle(title);
}

void FormRowLabel::setSubtitle(const QString &subtitle)
{
    // The subtitle label exists only when one was given at construction; otherwise the new text is
    // dropped.
    if (block_.secondary) {
        block_.secondary->setText(subtitle);
    }
}

QLabel *FormRowLabel::titleLabel() const
{
    return block_.title;
}

} // namespace ostrel
