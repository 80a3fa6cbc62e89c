#pragma once

#include "system/AccessAdvice.h"
#include "ui/panel/CoordinatorHandle.h"

#include <QWidget>

namespace ostrel {

class SessionUpkeep;
class PanelButton;
class PlainLabel;
struct ViewEnvironment;

// Shown while the program may not read and move windows: what access needs on this desktop (a
// window manager that supports EWMH on X11; on GNOME the program's extension turned on and
// loaded) and "Recheck". There is nothing to grant, so no button asks for access or opens a
// settings pane. It goes away by itself once the model finds the access granted. Object names:
// "recheck-button", "permission-advice".
class PermissionBanner : public QWidget {
    Q_OBJECT

public:
    explicit PermissionBanner(const ViewEnvironment &environment, QWidget *parent = nullptr);

    // What to do, as the model last read it from the desktop.
    void setAdvice(const AccessAdvice &advice);

private:
    CoordinatorHandle<SessionUpkeep> session_;
    PanelButton *recheck_;
    PlainLabel *advice_;
};

} // namespace ostrel
