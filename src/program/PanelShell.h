#pragma once

#include "system/Clock.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QList>
#include <QMargins>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWindow;

namespace ostrel {

class PanelWindow;

// The program's presence on the desktop: the tray icon and the panel it opens, or, where the
// desktop hosts no tray, the panel as an ordinary window.
//
// With a tray, activating the icon toggles the panel: a frameless tool window without a taskbar
// entry, 320 wide, placed against the icon and kept inside that screen's available area. A tray
// that does not say where its icon is (StatusNotifier) was clicked where the pointer is when the
// pointer is on a panel; otherwise (a later start, a click from the keyboard) the panel opens
// where the tray last placed it, else at the corner of the work area next to the panel that
// reserves screen space, never in mid-screen. It hides when the program loses activation to
// another application, and when a window of the program comes to the front (it would stand over
// that window); an alert it asked keeps it open, and when the alert closes the panel takes the
// focus back, so that a click elsewhere or Escape still puts it away. No `Qt::Popup`: its input
// grab would block the alerts the panel opens. The icon's context menu holds the panel's own
// commands. Each time the panel opens or takes the focus back, its content is given the focus and
// hands it where it wants it (its first action); opened by a click on the icon, that focus shows
// no ring until a key is pressed.
//
// Without a tray, the panel is a window titled "Ostrel" with a taskbar entry, shown at start;
// closing it minimizes it, so the program stays within reach. Where no taskbar would list it
// either (a window manager alone), closing it puts it behind the other windows instead, and a
// minimized panel comes back at once. When a window it opened closes, the panel window takes the
// focus back, as the tray panel does after an alert. Only quitting ends it.
//
// The panel's content comes from a factory, built once. Main thread only.
class PanelShell : public QObject {
    Q_OBJECT

public:
    enum class Mode { tray, window };
    using ContentFactory = std::function<QWidget *()>;
    // What the tray icon's context menu offers besides opening the panel.
    struct Commands {
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    static constexpr int panelWidth = 320;
    // How the tray panel's edge is drawn, as the desktop's own popups: a one-pixel border, and
    // under a compositor a shadow around it too (the window then reaches past the panel by the
    // shadow's width). Without a tray the window manager draws the window's frame.
    enum class Frame { none, border, shadow };
    static constexpr int shadowWidth = 14;
    // An activation that comes this soon after the panel hid because the program lost
    // activation is the same click that took it away (a tray host that takes the focus on a
    // click): it closes the panel rather than opening it again.
    static constexpr Clock::Duration reopenGuard = std::chrono::milliseconds(400);
    // When a window the panel opened closes, the window manager hands that window's focus to a
    // window of its choosing, and it may do so after it has carried out the panel's request for
    // the focus: a deactivation this soon after that request is its late choice, not the user's,
    // and the panel asks once more.
    static constexpr Clock::Duration focusBackSettle = std::chrono::milliseconds(500);

    // `trayIcon` is the icon shown in the tray, `commands` those of its context menu; `clock`
    // (may be null: real time) times the reopen guard.
    PanelShell(Mode mode, ContentFactory content, const QIcon &trayIcon = {},
               Commands commands = {}, Clock *clock = nullptr, QObject *parent = nullptr);
    ~PanelShell() override;

    PanelShell(const PanelShell &) = delete;
    PanelShell &operator=(const PanelShell &) = delete;

    Mode mode() const { return mode_; }
    QWidget *panel() const;
    QWidget *content() const { return content_; }
    // Null without a tray.
    QSystemTrayIcon *trayIcon() const { return trayIcon_.get(); }
    // The tray icon's context menu; null without a tray.
    QMenu *trayMenu() const { return menu_.get(); }

    // The tray icon was activated: shows the panel against the icon, or hides it when it is
    // shown.
    void toggle();
    // Shows the panel and brings it to the front (a later start asked for it).
    void showPanel();
    void hidePanel();

    // A tray that stays dark or light wants the icon drawn to match.
    void setTrayIcon(const QIcon &icon);
    // The icon's own window in an XEmbed tray (Qt's), which shows the panel behind the icon;
    // null in a StatusNotifier tray, which draws the icon itself, and without a tray.
    QWidget *trayIconWindow() const;

    // Where the icon and the pointer are; the tray's and Qt's own unless a test says otherwise.
    // An empty rectangle is a tray that does not say.
    void setIconGeometrySource(std::function<QRect()> source);
    void setPointerSource(std::function<QPoint()> source);
    // The available area of the monitor holding a point (Qt's own by default): a pointer outside
    // it is on a panel.
    void setWorkAreaSource(std::function<QRect(QPoint)> source);
    // The primary monitor's whole rectangle and its available area (Qt's own by default): where
    // they differ, a panel reserves that edge.
    void setPrimaryScreenSource(std::function<std::pair<QRect, QRect>()> source);
    // Before the panel is first shown (the window's transparency is chosen when it is made).
    void setFrame(Frame frame);
    Frame frame() const { return frame_; }
    // What the panel's edge leaves around the content, and the panel's own rectangle (the border
    // included, the shadow not) in the window.
    QMargins frameMargins() const;
    QRect panelRect() const;

    // The window the window manager says is active (0: none), which the tray panel waits for
    // before it steps aside for a window of the program; absent where the desktop does not say.
    // Without a source the panel steps aside at once.
    void setActiveWindowSource(std::function<std::optional<quint64>()> source);
    // How long the tray panel waits for the window manager to name the window it steps aside
    // for, and how often it asks.
    static constexpr Clock::Duration stepAsideLimit = std::chrono::milliseconds(1000);
    static constexpr std::chrono::milliseconds stepAsideInterval{10};

    // Runs before the tray panel is shown, on its window made but not yet mapped: for what the
    // window system must be told before (keeping it off the taskbar).
    void setPrepareWindow(std::function<void(QWidget *window)> prepare);

    // Whether a taskbar can show the panel window once it is minimized: a bar reserves room
    // along the primary monitor's edge.
    bool taskbarShowsPanel() const;

    // The monitors or their available areas changed (Qt's screens tell the shell themselves): the
    // panel fits itself to them again, and asks the window system for its size and place anew
    // even where Qt believes it has them, since a window manager rearranging its windows for
    // the change may have refused or undone what the panel last asked for.
    void monitorsChanged();

    // The application's focus window changed (another application took activation when null).
    void focusWindowChanged(QWindow *focus);
    // A mouse button went down at this point of the screen (root coordinates), wherever it went:
    // outside the program's windows the tray panel goes as when another application takes
    // activation. A click on the bare desktop takes the activation from nobody on some desktops.
    void pointerPressed(QPoint at);

signals:
    // The icon's window in an XEmbed tray was painted: what shows behind the icon may have
    // changed (the tray embedded it, moved it, or painted itself anew). Once per turn of the event
    // loop at most.
    void trayIconPainted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class PanelWindow;

    void showInTray(bool fromTray);
    // A window of the program that the tray panel gives way to when it comes to the front: an
    // ordinary window or dialog, not an alert modal to the panel nor a popup of its own.
    static bool standsApart(const QWindow *window);
    // Hides the tray panel for the window it steps aside for once the window manager has made
    // that window the active one; asks again shortly until then.
    void stepAside();
    void focusContent();
    QRect anchorFor(bool fromTray);
    QRect trayCorner() const;
    void watchOpened(QWindow *window);
    // `opener` is the window the closed one was opened over (its transient parent), if any.
    void openedWindowClosed(QWindow *opener);
    // The panel's window became the active one.
    void panelActivated();
    void nameTrayIconWindow();
    void watchTrayIconWindow();
    // Sizes the panel to its content within the screen and, with a tray, places it again against
    // the anchor it was opened at.
    void fit(bool askAgain = false);
    void watchScreen(QScreen *screen);
    QRect anchorArea() const;
    Clock::TimePoint now() const;

    Mode mode_;
    Frame frame_ = Frame::none;
    Clock *clock_;
    std::unique_ptr<PanelWindow> window_;
    QPointer<QWidget> content_;
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    std::function<QRect()> iconGeometry_;
    std::function<QPoint()> pointer_;
    std::function<QRect(QPoint)> workArea_;
    std::function<std::pair<QRect, QRect>()> primaryScreen_;
    std::unique_ptr<QMenu> menu_;
    QPointer<QWidget> trayIconWindow_;
    // Where the content stands: the panel scrolls it where the screen is too short for it.
    QPointer<QWidget> contentViewport_;
    bool trayPaintNoticed_ = false;
    bool monitorsChangeQueued_ = false;
    QList<QPointer<QWindow>> opened_;
    // Where the tray last placed the panel: the icon, or the pointer that clicked it on a panel.
    QRect lastTrayAnchor_;
    std::function<void(QWidget *)> prepareWindow_;
    QRect anchor_;
    std::optional<Clock::TimePoint> hiddenByDeactivation_;
    // When the panel last asked for the focus back after a window it opened closed.
    std::optional<Clock::TimePoint> focusAskedBack_;
    std::function<std::optional<quint64>()> activeWindow_;
    QPointer<QWindow> steppingAsideFor_;
    Clock::TimePoint steppingAsideSince_{};
    QTimer stepAsideTimer_;
    // Whether the program has been active since the panel was last shown: only then does its
    // losing the activation mean that something else was chosen.
    bool activeSinceShown_ = false;
    // A window the panel opened closed since the panel last had the focus: when it has it again,
    // the focus goes to its first action.
    bool focusFirstOnActivation_ = false;
};

} // namespace ostrel
