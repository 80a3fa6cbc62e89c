#include "ui/panel/FormRowLabel.h"

#include "ui/panel/InfoButton.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/UiFont.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ostrel {

FormTitleBlock::FormTitleBlock(QWidget *owner, const QString &titleText,
                               const std::optional<QString> &secondaryText,
                               const std::optional<QString> &infoText, const Style &style)
    : title(new PlainLabel(titleText))
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(style.margins);
    column->setSpacing(style.spacing);
    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    title->setObjectName(style.titleName);
    row->addWidget(title);
    if (infoText) {
        info = new InfoButton(*infoText, QString());
        row->addWidget(info, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    column->addLayout(row);
    if (secondaryText) {
        auto *label = new PlainLabel(*secondaryText);
        label->setObjectName(style.secondaryName);
        label->setFont(style.secondaryFont);
        label->setTone(ThemeColor::secondary());
        label->setWordWrap(true);
        secondary = label;
        column->addWidget(secondary);
    }
    setTitle(titleText);
}

void FormTitleBlock::setTitle(const QString &text) const
{
    title->setText(text);
    if (info) {
        info->setLabel(QStringLiteral("More information about ") + text);
    }
}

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
    if (block_.secondary) {
        block_.secondary->setText(subtitle);
    }
}

QLabel *FormRowLabel::titleLabel() const
{
    return block_.title;
}

} // namespace ostrel
