#pragma once

#include <QObject>
#include <QPointer>

#include <optional>

namespace ostrel {

class AppModel;
class SystemAppearanceObserver;
struct ViewEnvironment;

// Menus and tooltips are windows of their own that Qt paints with the application's palette,
// not with the palette the program gives its windows: the tray icon's menu on an XEmbed tray, a
// layout row's actions, a combo box's list, a text field's context menu. This gives every menu
// and tooltip the palette the appearance choice resolves to, as `AppAppearance` does for each
// window, and follows the choice and the desktop as they change. The application's own palette
// stays the desktop's, which the appearance observer reads when the desktop states no preference.
//
// Made before the program's windows, so that a combo box, which takes its list's palette from the
// menus' when its window's palette changes, finds the new one. Main thread only.
class MenuAppearance : public QObject {
    Q_OBJECT

public:
    // The model and the observer may be absent, as for `AppAppearance`.
    explicit MenuAppearance(const ViewEnvironment &environment, QObject *parent = nullptr);

    // The palette in place: whether it is the dark one.
    bool isDark() const { return applied_.value_or(false); }

private:
    void apply();

    QPointer<AppModel> model_;
    QPointer<SystemAppearanceObserver> observer_;
    std::optional<bool> applied_;
};

} // namespace ostrel
