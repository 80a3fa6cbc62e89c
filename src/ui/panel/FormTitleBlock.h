#pragma once

#include <QFont>
#include <QMargins>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace ostrel {

class InfoButton;
class PlainLabel;

// The block a form row's label and a form section's header share, laid out in `owner`: the
// title, an information button beside it when `info` is given (read as "More information about "
// and the title), and a secondary line under it in `secondaryFont` that wraps.
struct FormTitleBlock {
    struct Style {
        QString titleName;
        QString secondaryName;
        QFont secondaryFont;
        QMargins margins;
        int spacing = 0;
    };

    FormTitleBlock(QWidget *owner, const QString &titleText,
                   const std::optional<QString> &secondaryText,
                   const std::optional<QString> &infoText, const Style &style);

    void setTitle(const QString &title) const;

    PlainLabel *title;
    QLabel *secondary = nullptr;
    InfoButton *info = nullptr;
};

} // namespace ostrel
