/*
 * Gives menus and tooltips the palette for the resolved appearance. It reapplies when the model's
 * settings change or the desktop's darkness changes, and once at construction. apply resolves the
 * choice and sets the palettes only when darkness changed.
 */
#include "ui/panel/MenuAppearance.h"

#include "app/AppModel.h"
#include "platform/AppearancePalettes.h"
#include "platform/SystemAppearanceObserver.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/ViewEnvironment.h"

#include <QApplication>
#include <QToolTip>

namespace ostrel {

MenuAppearance::MenuAppearance(const ViewEnvironment &environment, QObject *parent)
    : QObject(parent)
    , model_(environment.model)
    , observer_(environment.systemAppearance)
{
    // Either source may be absent; its changes are then simply not followed.
    if (model_) {
        connect(model_, &AppModel::settingsChanged, this, &MenuAppearance::apply);
    }
    if (observer_) {
        connect(observer_, &SystemAppearanceObserver::isDarkChanged, this, &MenuAppearance::apply);
    }
    apply();
}

void MenuAppearance::apply()
{
    // Without a model the preference falls back to system, and without an observer the desktop
    // counts as light.
    const AppearancePreference preference =
        model_ ? model_->settings().appearance : AppearancePreference::system;
    const bool dark = AppAppearance::resolvesDark(preference, observer_ && observer_->isDark());
    // applied_ starts empty, so the first apply always installs a palette, even a light one.
    if (applied_ == dark) {
        return;
    }
    applied_ = dark;
    const QPalette palette = AppearancePalettes::forDark(dark);
    // By class: the menus open now take it at once, those opened later when they are made.
    QApplication::setPalette(palette, "QMenu");
    QToolTip::setPalette(palette);
}

} // namespace ostrel
