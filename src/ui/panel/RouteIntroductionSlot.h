#pragma once

#include <QString>
#include <QWidget>

namespace ostrel {

class RouteIntroduction;

// Where a window keeps an introduction whose detail changes: the card reads its title and detail
// to assistive technology as one text, which it makes once, so a new detail is a new card.
class RouteIntroductionSlot : public QWidget {
    Q_OBJECT

public:
    RouteIntroductionSlot(QString symbol, QString title, QWidget *parent = nullptr);

    // Shows the card with this detail; the one shown stays when it already says that.
    void setDetail(const QString &detail);
    // The card shown; none before the first detail.
    RouteIntroduction *introduction() const { return introduction_; }

private:
    QString symbol_;
    QString title_;
    RouteIntroduction *introduction_ = nullptr;
};

} // namespace ostrel
