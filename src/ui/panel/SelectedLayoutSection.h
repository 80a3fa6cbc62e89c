#pragma once

#include "model/Layout.h"
#include "ui/panel/CoordinatorHandle.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace ostrel {

class AppIconProvider;
class RestoreCoordinator;
class KeyboardLayoutObserver;
class LineLimitedLabel;
class PanelButton;
class RestoreSpinner;
class ShortcutBadge;
class TrayLayoutIcons;
struct PanelState;
struct ViewEnvironment;

// The top of the panel: the selected layout (its icons, name, summary and own shortcut) with
// the Restore button, whose help and accessible name say at every moment why it can or cannot
// be pressed; or a short hint when nothing is selected.
//
// Object names: "selected-layout-row" with "selected-layout-icons", "selected-layout-name",
// "selected-layout-summary", "selected-layout-badge", and "restore-button" holding
// "restore-spinner".
class SelectedLayoutSection : public QWidget {
    Q_OBJECT

public:
    explicit SelectedLayoutSection(const ViewEnvironment &environment, QWidget *parent = nullptr);

    void setState(const PanelState &state);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Restore with the global shortcut in it must not cut the name or the summary: the shortcut
    // goes under "Restore" where that leaves them room, else the button goes on a line of its own
    // below the texts.
    void placeRestore();

    CoordinatorHandle<RestoreCoordinator> restores_;
    KeyboardLayoutObserver *keyboardLayout_;
    AppIconProvider *appIcons_;
    QWidget *noSelection_;
    QWidget *layoutRow_;
    QHBoxLayout *rowLayout_;
    QHBoxLayout *buttonLine_;
    TrayLayoutIcons *icons_ = nullptr;
    LineLimitedLabel *name_;
    // One line; the Restore button makes room for it (placeRestore).
    LineLimitedLabel *summary_;
    QWidget *badgeRow_;
    ShortcutBadge *badge_ = nullptr;
    PanelButton *restore_;
    RestoreSpinner *spinner_;
    std::optional<QList<WindowEntry>> iconEntries_;
};

} // namespace ostrel
