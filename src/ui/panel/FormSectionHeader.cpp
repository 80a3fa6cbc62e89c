/*
 * Builds a section header on a FormTitleBlock with a callout-font detail line, a 2 px bottom
 * margin and 3 px spacing. It then restyles the title in the headline font, in the given tint,
 * with the heading role. headedSection stacks an optional header, a surface and an optional footer
 * in a margin-free column.
 */
#include "ui/panel/FormSectionHeader.h"

#include "ui/panel/ScreenReader.h"
#include "ui/panel/GroupedSurface.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/UiFont.h"

#include <QVBoxLayout>

namespace ostrel {

FormSectionHeader::FormSectionHeader(const QString &title, std::optional<QString> detail,
                                     std::optional<QString> info, std::optional<ThemeColor> tint,
                                     QWidget *parent)
    : QWidget(parent)
    , block_(this, title, detail, info,
             {QStringLiteral("form-section-title"), QStringLiteral("form-section-detail"),
              UiFont::callout(), QMargins(0, 0, 0, 2), 3})
{
    // Set after the block is built, overriding the inherited font the block leaves on the title.
    block_.title->setFont(UiFont::headline());
    block_.title->setTone(tint.value_or(ThemeColor::primary()));
    ScreenReader::setRole(block_.title, QAccessible::Heading);
}

void FormSectionHeader::setTitle(const QString &title)
{
    block_.setTitle(title);
}

QWidget *headedSection(FormSectionHeader *header, GroupedSurface *surface, int spacing,
                       QWidget *footer, QWidget *parent)
{
    auto *section = new QWidget(parent);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    // The header and footer are optional and skipped when null; the surface is always added.
    if (header) {
        column->addWidget(header);
    }
    column->addWidget(surface);
    if (footer) {
        column->addWidget(footer);
    }
    return section;
}

} // namespace ostrel
