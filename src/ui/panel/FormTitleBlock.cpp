/*
 * Builds the title row (the title plus an optional information button) and an optional wrapping
 * secondary line into a new vertical layout on the owner. setTitle keeps the information button's
 * spoken label in step with the title.
 */
#include "ui/panel/FormTitleBlock.h"

#include "ui/panel/InfoButton.h"
#include "ui/panel/PlainLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ostrel {

FormTitleBlock::FormTitleBlock(QWidget *owner, const QString &titleText,
                               const std::optional<QString> &secondaryText,
                               const std::optional<QString> &infoText, const Style &style)
    : title(new PlainLabel(titleText))
{
    // Creating the layout with `owner` installs it as the owner's layout, and the widgets added to
    // it become the owner's children.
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
    // The stretch keeps the title and the information button packed at the leading edge.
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
    // Called only once the information button exists, so its label is set too: for a title
    // "Hotkeys" it reads "More information about Hotkeys".
    setTitle(titleText);
}

void FormTitleBlock::setTitle(const QString &text) const
{
    title->setText(text);
    if (info) {
        info->setLabel(QStringLiteral("More information about ") + text);
    }
}

} // namespace ostrel
