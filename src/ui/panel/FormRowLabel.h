#pragma once

#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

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

// The label of one form row: the title (in the inherited font), an information button beside it
// when `info` is given, and a secondary subtitle under it that wraps. Object names:
// "form-row-title", "info-button", "form-row-subtitle".
class FormRowLabel : public QWidget {
    Q_OBJECT

public:
    FormRowLabel(const QString &title, std::optional<QString> subtitle = std::nullopt,
                 std::optional<QString> info = std::nullopt, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Changes the subtitle of a label made with one.
    void setSubtitle(const QString &subtitle);

    QLabel *titleLabel() const;

private:
    FormTitleBlock block_;
};

} // namespace ostrel
