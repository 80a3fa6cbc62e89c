#pragma once

#include "ui/panel/FormTitleBlock.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ostrel {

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
