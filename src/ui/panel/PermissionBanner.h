#pragma once

#include "model/AccessTexts.h"
#include "ui/panel/CoordinatorHandle.h"

#include <QWidget>

namespace ostrel {

class SessionUpkeep;
class PanelButton;
class PlainLabel;
struct ViewEnvironment;

// Shown while the program may not read and move windows: what access needs here, in the
// desktop's words (on X11, a window manager that supports EWMH), and "Recheck". There is nothing
// to grant on X11, so no button asks for access or opens a settings pane. It goes away by itself
// once the model finds the access granted. Object names: "permission-title",
// "permission-message", "recheck-button".
class PermissionBanner : public QWidget {
    Q_OBJECT

public:
    explicit PermissionBanner(const ViewEnvironment &environment, QWidget *parent = nullptr);

    void setTexts(const AccessTexts &texts);

private:
    CoordinatorHandle<SessionUpkeep> session_;
    PlainLabel *title_;
    PlainLabel *message_;
    PanelButton *recheck_;
};

} // namespace ostrel
