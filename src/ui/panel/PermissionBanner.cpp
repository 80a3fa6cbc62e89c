/*
 * Builds the warning banner shown when window access is unusable: a warning symbol beside a
 * wrapping title and message, with a Recheck button below. Both labels start empty and stay so
 * until setTexts fills them from an AccessTexts value. The banner keeps no access state of its
 * own; Recheck only asks the session coordinator to check again.
 */
#include "ui/panel/PermissionBanner.h"

#include "app/SessionUpkeep.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/SectionLabel.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/TrayContentPadding.h"
#include "ui/panel/ViewEnvironment.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ostrel {

// The session handle is copied from the environment and tested before use, so the banner can be
// built without one and Recheck then does nothing.
PermissionBanner::PermissionBanner(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , session_(environment.session)
    , recheck_(new PanelButton(QStringLiteral("Recheck"), PanelButton::Look::bordered,
                               PanelButton::ControlSize::small))
{
    setObjectName(QStringLiteral("permission-banner"));
    recheck_->setObjectName(QStringLiteral("recheck-button"));
    auto *layout = new QVBoxLayout(this);
    trayContentPadding(layout, 9);
    layout->setSpacing(7);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(7);
    // No stretch and top alignment keep the symbol level with the first line of a title that wraps
    // onto several lines.
    heading->addWidget(new SymbolView(QStringLiteral("exclamationmark.shield.fill"), 17,
                                      QFont::Normal, ThemeColor::warning()),
                       0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Both labels wrap, so a long text from the desktop makes the banner taller rather than wider
    // than the panel.
    title_ = sectionLabel({}, 12.5, QFont::DemiBold, std::nullopt, Wrapping::wraps);
    title_->setObjectName(QStringLiteral("permission-title"));
    texts->addWidget(title_);
    message_ = sectionLabel({}, 11.5, QFont::Normal, ThemeColor::secondary(), Wrapping::wraps);
    message_->setObjectName(QStringLiteral("permission-message"));
    texts->addWidget(message_);
    heading->addLayout(texts, 1);
    layout->addLayout(heading);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(7);
    buttons->addWidget(recheck_);
    // The stretch holds Recheck at the leading edge instead of letting it widen across the row.
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // Each press starts its own check; the banner follows whatever trust the model publishes.
    connect(recheck_, &QAbstractButton::clicked, this, [this] {
        if (session_) {
            session_->refreshPermission(false);
        }
    });
}

void PermissionBanner::setTexts(const AccessTexts &texts)
{
    title_->setText(texts.title);
    // The message label shows the texts' recheck string; title and recheck are the only parts of
    // AccessTexts this banner uses.
    message_->setText(texts.recheck);
}

} // namespace ostrel
