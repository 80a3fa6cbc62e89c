/*
 * Keeps at most one RouteIntroduction in an empty vertical column, replacing the card whenever its
 * detail text changes.
 */
#include "ui/panel/RouteIntroductionSlot.h"

#include "ui/panel/RouteIntroduction.h"

#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace ostrel {

RouteIntroductionSlot::RouteIntroductionSlot(QString symbol, QString title, QWidget *parent)
    : QWidget(parent)
    , symbol_(std::move(symbol))
    , title_(std::move(title))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void RouteIntroductionSlot::setDetail(const QString &detail)
{
    // A card whose detail label already reads this text stays; one without a detail label is
    // replaced.
    if (introduction_ && introduction_->detailLabel()
        && introduction_->detailLabel()->text() == detail) {
        return;
    }
    // Deleting null on the first call does nothing.
    delete introduction_;
    introduction_ = new RouteIntroduction(symbol_, title_, detail);
    layout()->addWidget(introduction_);
}

} // namespace ostrel
