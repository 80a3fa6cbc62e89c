#pragma once

#include "program/DesktopAssembly.h"
#include "system/AccessibilityElements.h"
#include "system/AccessibilityTrust.h"
#include "system/ApplicationEvents.h"
#include "system/DisplayEvents.h"
#include "system/HotKeyRegistry.h"
#include "system/PointerButtons.h"
#include "system/RunningApplications.h"
#include "system/ScreenList.h"
#include "system/SystemBackend.h"
#include "system/WindowServerList.h"
#include "system/xdg/SteadyClock.h"

#include <utility>

namespace ostrel {

// The desktop the program stands on when no X server answers (a Wayland-only session, or a
// display that went away before the start): no access, no screens, no windows, no applications.
// The program still starts on it, so the panel can say why nothing works instead of the process
// dying. Hot keys are accepted and kept, so stored shortcuts stay as they are, but none can ever
// be pressed. Display and application events stay silent.
class UnavailableDesktop final : public AccessibilityTrust,
                                 public AccessibilityElements,
                                 public RunningApplications,
                                 public WindowServerList,
                                 public ScreenList,
                                 public PointerButtons,
                                 public HotKeyRegistry {
public:
    SystemBackend backend();
    DisplayEvents &displayEvents() { return displayEvents_; }
    ApplicationEvents &applicationEvents() { return applicationEvents_; }

    // The texts say why there is no access.
    explicit UnavailableDesktop(AccessTexts texts)
        : texts_(std::move(texts))
    {
    }

    bool isProcessTrusted() override { return false; }
    AccessTexts accessTexts() override { return texts_; }

    AXElement applicationElement(qint32 pid) override;
    void setMessagingTimeout(AXElement, double) override {}
    AXAttributeResult copyAttributeValue(AXElement element, const QString &attribute) override;
    AXError setAttributeValue(AXElement element, const QString &attribute,
                              const AXValue &value) override;

    QList<RunningApplication> runningApplications() override { return {}; }
    qint32 ownProcessIdentifier() override;
    std::optional<QString> ownBundleIdentifier() override;

    std::optional<QList<WindowServerRow>> windowList() override { return QList<WindowServerRow>(); }

    QList<Screen> screens() override { return {}; }
    std::optional<quint32> mainDisplayNumber() override { return std::nullopt; }

    quint32 pressedMouseButtons() override { return 0; }

    Installation installHandler(Pressed pressed) override;
    void removeHandler(quint64) override {}
    Registration registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    HotKeyStatus unregisterHotKey(quint64) override { return HotKeyStatus::success; }

private:
    AccessTexts texts_;
    xdg::SteadyClock clock_;
    DisplayEvents displayEvents_;
    ApplicationEvents applicationEvents_;
    quint64 nextReference_ = 1;
};

// A desktop the program cannot reach windows on: no X server answered, or a Wayland compositor
// it does not know. The program runs on the unavailable desktop, so that the panel shows why;
// the login session and sleep are on the buses all the same.
class NoDesktopAssembly final : public DesktopAssembly {
public:
    NoDesktopAssembly(AccessTexts texts, const DesktopSetup &setup);
    ~NoDesktopAssembly() override;

private:
    struct Own;
    std::unique_ptr<Own> own_;
};

} // namespace ostrel
