#pragma once

#include "model/Layout.h"
#include "ui/panel/CoordinatorHandle.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLayout;
#include <QMenu>

namespace ostrel {

class AppModel;
class KeyboardLayoutObserver;
class LayoutHover;
class LineLimitedLabel;
class PanelActions;
class RestoreCoordinator;
class ShortcutBadge;
class SymbolView;
class WindowPresenter;
struct ViewEnvironment;

// One saved layout in the panel's list. A click on the row only selects the layout; restoring,
// managing and deleting it are in the small actions menu at its right end.
//
// Object names: "layout-row-" and the layout's identifier for the part that selects, holding
// "layout-row-name", "layout-row-summary", "layout-row-badge" and "layout-row-checkmark";
// "layout-row-actions" for the button and "layout-row-menu" for the menu it opens.
class LayoutRow : public QWidget {
    Q_OBJECT

public:
    // Where a row's shortcut badge goes so that it cuts neither the name nor the summary: beside
    // the name where both fit, else beside the summary where both fit, else on a line of its own
    // below them. Worked out for a row of `rowWidth` as if it were selected (its name bold, its
    // checkmark shown), so that it never changes with the selection.
    enum class BadgePlace { none, nameLine, summaryLine, ownLine };
    static BadgePlace badgePlace(const Layout &layout, KeyboardLayoutObserver *keyboardLayout,
                                 int rowWidth);
    // How wide the texts of a selected row of `rowWidth` may be.
    static int textWidth(int rowWidth);

    // `rowWidth` is what the list lays its rows out at.
    LayoutRow(const Layout &layout, LayoutHover &hover, PanelActions &actions,
              const ViewEnvironment &environment, int rowWidth, QWidget *parent = nullptr);
    // A row that scrolls far out of view goes; the pointer is no longer over it then.
    ~LayoutRow() override;

    const Layout &layout() const { return layout_; }

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // A deletion of this layout is being saved: its "Delete Layout…" is disabled meanwhile.
    void setDeleting(bool deleting);
    BadgePlace shownBadgePlace() const { return badgePlace_; }

    // The background drawn now: selected wins over hovered.
    enum class Background { none, hovered, selected };
    Background background() const;

    // Opens the actions menu below its button (a click on the button does the same).
    void openMenu();
    bool isMenuOpen() const { return menu_ && menu_->isVisible(); }
    // The opacity of the "ellipsis": full while its menu is hovered.
    qreal actionsOpacity() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildSelectButton(KeyboardLayoutObserver *keyboardLayout);
    QLayout *buildTexts(KeyboardLayoutObserver *keyboardLayout);
    void buildActionsButton();
    void connectControls();
    void manage();
    void updateAccessibility();

    Layout layout_;
    QPointer<LayoutHover> hover_;
    QPointer<PanelActions> actions_;
    QPointer<AppModel> model_;
    CoordinatorHandle<RestoreCoordinator> restores_;
    QPointer<WindowPresenter> presenter_;
    QAbstractButton *select_;
    LineLimitedLabel *name_;
    LineLimitedLabel *summary_;
    ShortcutBadge *badge_ = nullptr;
    BadgePlace badgePlace_ = BadgePlace::none;
    SymbolView *checkmark_;
    QAbstractButton *actionsButton_;
    QPointer<QMenu> menu_;
    bool selected_ = false;
    bool deleting_ = false;
};

} // namespace ostrel
