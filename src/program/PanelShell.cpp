#include "program/PanelShell.h"

#include "platform/WorkAreas.h"
#include "program/PanelPlacement.h"
#include "ui/panel/FocusRing.h"
#include "ui/panel/ScreenReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace ostrel {

namespace {

const QString programName = QStringLiteral("Ostrel");

// Scroll bars laid over what they scroll, shown while it scrolls: the panel's content keeps its
// width, its trailing padding under the bar.
class OverlaidScrollBars final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_ScrollBar_Transient) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    // Newer Qt lays the viewport out beside a bar unless the bar says it overlaps the view by
    // its whole width, whatever the transient hint says.
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_ScrollView_ScrollBarOverlap) {
            return QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget);
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Where the panel's content goes: a screen shorter than the panel (large text on a small
// screen) scrolls it, rather than squeezing its sections over each other.
QScrollArea *scrollFor(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("panel-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *overlaid = new OverlaidScrollBars;
    overlaid->setParent(scroll);
    scroll->setStyle(overlaid);
    scroll->verticalScrollBar()->setStyle(overlaid);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // The window draws the panel's background, as it did without the scroll area.
    content->setAutoFillBackground(false);
    // Its scroll bar comes and goes as the panel grows to the screen's height: a screen reader
    // that counted it before it went must get nothing for it, not Qt's read past its list.
    ScreenReader::boundChildren(scroll);
    return scroll;
}

} // namespace

// The panel's own window: it tells the shell when its content asks for another size, and it
// only minimizes when the user closes it without a tray.
class PanelWindow final : public QWidget {
public:
    explicit PanelWindow(PanelShell &shell)
        : shell_(shell)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (shell_.frame() == PanelShell::Frame::none) {
            return;
        }
        QPainter painter(this);
        const QRect panel = shell_.panelRect();
        const QWidget *content = shell_.content();
        const QPalette palette = content ? content->palette() : this->palette();
        const bool dark = palette.color(QPalette::Window).lightness()
            < palette.color(QPalette::WindowText).lightness();
        if (shell_.frame() == PanelShell::Frame::shadow) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (shadow_.size() != size()) {
                shadow_ = shadowImage(size(), panel, dark);
            }
            painter.drawImage(0, 0, shadow_);
        }
        painter.fillRect(panel, palette.color(QPalette::Window));
        // A line a shade off the panel's own colour, darker in light, lighter in dark: the edge
        // reads against any desktop.
        painter.setPen(dark ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 70));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // A soft shadow falling a little below the panel, fading over the shadow's width.
    static QImage shadowImage(QSize size, QRect panel, bool dark)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const QRectF cast = QRectF(panel).translated(0, 3);
        const double sigma = PanelShell::shadowWidth / 3.0;
        const double strength = dark ? 0.55 : 0.30;
        for (int y = 0; y < size.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const double cx = x + 0.5;
                const double cy = y + 0.5;
                const double dx = std::max({cast.left() - cx, 0.0, cx - cast.right()});
                const double dy = std::max({cast.top() - cy, 0.0, cy - cast.bottom()});
                const double distance = std::sqrt(dx * dx + dy * dy);
                const int alpha = int(std::lround(
                    255 * strength * std::exp(-distance * distance / (2 * sigma * sigma))));
                row[x] = qRgba(0, 0, 0, alpha);
            }
        }
        return image;
    }

    bool event(QEvent *event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest) {
            shell_.fit();
        }
        if (event->type() == QEvent::WindowActivate) {
            shell_.panelActivated();
        }
        return handled;
    }

    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        if (shell_.mode() == PanelShell::Mode::tray) {
            shell_.hidePanel();
        } else if (shell_.taskbarShowsPanel()) {
            showMinimized();
        } else {
            // Nothing would show a minimized window again: it goes behind the others instead,
            // still on the desktop.
            lower();
        }
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange && shell_.mode() == PanelShell::Mode::window
            && isMinimized() && !shell_.taskbarShowsPanel()) {
            // Minimized by the window manager's own button or key where no taskbar lists it: the
            // panel would be out of reach until the program started again.
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) {
                    // Some window managers (Mutter) give an iconified window back only when it
                    // is activated; it then goes behind the others, as a closed one does.
                    showNormal();
                    activateWindow();
                    lower();
                }
            });
        }
    }

private:
    PanelShell &shell_;
    QImage shadow_;
};

PanelShell::PanelShell(Mode mode, ContentFactory content, const QIcon &trayIcon, Commands commands,
                       Clock *clock, QObject *parent)
    : QObject(parent)
    , mode_(mode)
    , clock_(clock)
    , window_(std::make_unique<PanelWindow>(*this))
{
    stepAsideTimer_.setSingleShot(true);
    stepAsideTimer_.setInterval(stepAsideInterval);
    connect(&stepAsideTimer_, &QTimer::timeout, this, &PanelShell::stepAside);
    QWidget *window = window_.get();
    window->setObjectName(QStringLiteral("ostrel-panel-window"));
    window->setWindowTitle(programName);
    window->setAccessibleName(programName);
    if (mode_ == Mode::tray) {
        window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    } else {
        window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                               | Qt::WindowMinimizeButtonHint);
        // Placed by the window manager, it still stands wholly inside the work area as it grows.
        WorkAreas::follow(window);
    }
    window->setFixedWidth(panelWidth);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    if (content) {
        content_ = content();
        if (content_) {
            QScrollArea *scroll = scrollFor(content_);
            layout->addWidget(scroll);
            // Its height asked for, by its own layout or its size: the panel follows it.
            content_->installEventFilter(this);
            scroll->viewport()->installEventFilter(this);
            contentViewport_ = scroll->viewport();
        }
    }

    iconGeometry_ = [this] { return trayIcon_ ? trayIcon_->geometry() : QRect(); };
    pointer_ = [] { return QCursor::pos(); };
    workArea_ = [](QPoint point) {
        const QRect area = WorkAreas::availableAt(point);
        if (area.isValid()) {
            return area;
        }
        const QList<WorkAreas::Monitor> monitors = WorkAreas::monitors();
        return monitors.isEmpty() ? QRect() : monitors.first().available;
    };
    primaryScreen_ = [] {
        const QList<WorkAreas::Monitor> monitors = WorkAreas::monitors();
        return monitors.isEmpty() ? std::pair(QRect(), QRect())
                                  : std::pair(monitors.first().frame, monitors.first().available);
    };

    // A monitor turned off or on changes the room the panel has, and not its content.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watchScreen(screen);
        monitorsChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &PanelShell::monitorsChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &PanelShell::monitorsChanged);
    for (QScreen *screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    // The windows the panel opens, and with a tray whether the program lost activation.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &PanelShell::focusWindowChanged);

    if (mode_ == Mode::tray) {
        trayIcon_ = std::make_unique<QSystemTrayIcon>(trayIcon);
        trayIcon_->setToolTip(programName);
        // A right click on every tray utility opens a menu: the panel's own commands. Set before
        // the icon is shown: a StatusNotifier host reads whether the icon has a menu only then.
        menu_ = std::make_unique<QMenu>();
        menu_->setObjectName(QStringLiteral("ostrel-tray-menu"));
        menu_->addAction(QStringLiteral("Open Ostrel"), this, &PanelShell::showPanel);
        menu_->addSeparator();
        if (commands.openSettings) {
            menu_->addAction(QStringLiteral("Settings…"), this, commands.openSettings);
        }
        if (commands.quit) {
            menu_->addAction(QStringLiteral("Quit Ostrel"), this, commands.quit);
        }
        trayIcon_->setContextMenu(menu_.get());
        connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger
                        || reason == QSystemTrayIcon::DoubleClick) {
                        toggle();
                    }
                });
        // Escape puts the panel away as a click elsewhere does, as it closes every other window.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        connect(escape, &QShortcut::activated, this, &PanelShell::hidePanel);
        trayIcon_->show();
        nameTrayIconWindow();
        watchTrayIconWindow();
    }
    fit();
}

PanelShell::~PanelShell()
{
    trayIcon_.reset();
    menu_.reset();
    window_.reset();
}

void PanelShell::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &PanelShell::monitorsChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &PanelShell::monitorsChanged);
}

void PanelShell::monitorsChanged()
{
    // Once for all the signals one change brings in this turn of the event loop.
    if (std::exchange(monitorsChangeQueued_, true)) {
        return;
    }
    QTimer::singleShot(0, this, [this] {
        monitorsChangeQueued_ = false;
        // The tray may stand elsewhere now: the panel follows an icon whose place the tray
        // tells. A corner worked out while the desktop still rearranges itself (KWin reports a
        // work area without its bars for a moment) is no better than the one it opened at.
        if (const QRect icon = iconGeometry_ ? iconGeometry_() : QRect();
            mode_ == Mode::tray && window_->isVisible() && icon.isValid() && !icon.isEmpty()) {
            anchor_ = icon;
            lastTrayAnchor_ = icon;
        }
        fit(true);
    });
}

void PanelShell::nameTrayIconWindow()
{
    // In an XEmbed tray the icon is a small window of Qt's own, which the accessibility bus
    // shows under no name unless it is given one.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys")) {
            window->setAccessibleName(programName);
        }
    }
}

void PanelShell::watchTrayIconWindow()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->objectName() == QLatin1String("QSystemTrayIconSys")) {
            trayIconWindow_ = window;
            window->installEventFilter(this);
            return;
        }
    }
}

QWidget *PanelShell::trayIconWindow() const
{
    return trayIconWindow_;
}

bool PanelShell::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == content_ || watched == contentViewport_)
        && event->type() == QEvent::LayoutRequest) {
        // After the content has laid itself out anew.
        QTimer::singleShot(0, this, [this] { fit(); });
    }
    if (watched == trayIconWindow_ && event->type() == QEvent::Paint && !trayPaintNoticed_) {
        // Told once the paint is done and on the screen.
        trayPaintNoticed_ = true;
        QTimer::singleShot(0, this, [this] {
            trayPaintNoticed_ = false;
            emit trayIconPainted();
        });
    }
    return QObject::eventFilter(watched, event);
}

QWidget *PanelShell::panel() const
{
    return window_.get();
}

void PanelShell::setTrayIcon(const QIcon &icon)
{
    if (trayIcon_) {
        trayIcon_->setIcon(icon);
    }
}

void PanelShell::setIconGeometrySource(std::function<QRect()> source)
{
    iconGeometry_ = std::move(source);
}

void PanelShell::setPointerSource(std::function<QPoint()> source)
{
    pointer_ = std::move(source);
}

void PanelShell::setWorkAreaSource(std::function<QRect(QPoint)> source)
{
    workArea_ = std::move(source);
}

void PanelShell::setPrimaryScreenSource(std::function<std::pair<QRect, QRect>()> source)
{
    primaryScreen_ = std::move(source);
}

void PanelShell::setFrame(Frame frame)
{
    if (mode_ != Mode::tray || frame == frame_) {
        return;
    }
    frame_ = frame;
    QWidget *window = window_.get();
    if (frame_ == Frame::shadow) {
        window->setAttribute(Qt::WA_TranslucentBackground);
    }
    window->layout()->setContentsMargins(frameMargins());
    window->setFixedWidth(panelWidth + frameMargins().left() + frameMargins().right());
    fit();
}

QMargins PanelShell::frameMargins() const
{
    switch (frame_) {
    case Frame::none:
        break;
    case Frame::border:
        return {1, 1, 1, 1};
    case Frame::shadow:
        // The shadow falls a little below the panel: more room there than above.
        return {shadowWidth + 1, shadowWidth - 2, shadowWidth + 1, shadowWidth + 4};
    }
    return {};
}

QRect PanelShell::panelRect() const
{
    const QMargins edge = frame_ == Frame::none ? QMargins() : QMargins(1, 1, 1, 1);
    return window_->rect().marginsRemoved(frameMargins() - edge);
}

void PanelShell::setPrepareWindow(std::function<void(QWidget *window)> prepare)
{
    prepareWindow_ = std::move(prepare);
}

Clock::TimePoint PanelShell::now() const
{
    return clock_ ? clock_->now() : std::chrono::steady_clock::now();
}

void PanelShell::toggle()
{
    if (mode_ == Mode::window) {
        showPanel();
        return;
    }
    if (window_->isVisible()) {
        hidePanel();
        return;
    }
    if (hiddenByDeactivation_ && now() - *hiddenByDeactivation_ < reopenGuard) {
        hiddenByDeactivation_.reset();
        return;
    }
    hiddenByDeactivation_.reset();
    showInTray(true);
    // Opened by a click: the focus it opens with is where Return lands, without a ring until the
    // keyboard is used.
    FocusRing::quietUntilKeys(window_.get());
    window_->raise();
    window_->activateWindow();
    focusContent();
}

void PanelShell::showPanel()
{
    hiddenByDeactivation_.reset();
    // Asked for by a later start or a menu, which the keyboard reaches too: the focus it opens
    // with is ringed.
    FocusRing::quietUntilKeys(window_.get(), false);
    if (mode_ == Mode::tray) {
        showInTray(false);
    } else {
        if (window_->isMinimized()) {
            window_->showNormal();
        }
        window_->show();
    }
    window_->raise();
    window_->activateWindow();
    focusContent();
}

void PanelShell::focusContent()
{
    // The content decides where its focus goes; a person who opens the panel from the keyboard
    // sees where Return will land.
    if (content_) {
        content_->setFocus(Qt::ActiveWindowFocusReason);
    }
}

QRect PanelShell::anchorFor(bool fromTray)
{
    const QRect icon = iconGeometry_ ? iconGeometry_() : QRect();
    if (icon.isValid() && !icon.isEmpty()) {
        lastTrayAnchor_ = icon;
        return icon;
    }
    // A StatusNotifier tray does not say where its icon is. The click that activated it was on
    // the icon, so a pointer on a panel (outside the work area) is where the icon is; a pointer
    // in mid-screen says nothing (a later start, a key press in the tray).
    if (fromTray && pointer_) {
        const QPoint pointer = pointer_();
        const QRect area = workArea_ ? workArea_(pointer) : QRect();
        if (area.isValid() && !area.contains(pointer)) {
            lastTrayAnchor_ = QRect(pointer, QSize(1, 1));
            return lastTrayAnchor_;
        }
    }
    if (lastTrayAnchor_.isValid()) {
        return lastTrayAnchor_;
    }
    return trayCorner();
}

QRect PanelShell::trayCorner() const
{
    const auto [screen, area] = primaryScreen_ ? primaryScreen_() : std::pair(QRect(), QRect());
    if (!area.isValid()) {
        return {};
    }
    // The edge a panel reserves most of is the one that holds the tray; with none (or one as deep
    // as another) the top, where most desktops keep their status icons. Along that edge the tray
    // sits at the end: the right of a top or bottom bar, the bottom of a side bar.
    const int top = area.top() - screen.top();
    const int bottom = screen.bottom() - area.bottom();
    const int left = area.left() - screen.left();
    const int right = screen.right() - area.right();
    const int deepest = std::max({top, bottom, left, right});
    if (deepest <= 0 || top == deepest) {
        return {area.right(), area.top() - 1, 1, 1};
    }
    if (bottom == deepest) {
        return {area.right(), area.bottom() + 1, 1, 1};
    }
    if (right == deepest) {
        return {area.right() + 1, area.bottom(), 1, 1};
    }
    return {area.left() - 1, area.bottom(), 1, 1};
}

void PanelShell::showInTray(bool fromTray)
{
    if (!window_->isVisible()) {
        activeSinceShown_ = false;
    }
    anchor_ = anchorFor(fromTray);
    fit();
    if (prepareWindow_ && !window_->isVisible()) {
        window_->winId();
        prepareWindow_(window_.get());
    }
    window_->show();
    // The window manager may have placed it on its own while mapping it.
    fit();
}

void PanelShell::hidePanel()
{
    focusAskedBack_.reset();
    steppingAsideFor_ = nullptr;
    stepAsideTimer_.stop();
    window_->hide();
}

void PanelShell::focusWindowChanged(QWindow *focus)
{
    if (focus && focus != window_->windowHandle()) {
        watchOpened(focus);
    }
    if (mode_ != Mode::tray) {
        return;
    }
    if (focus) {
        activeSinceShown_ = activeSinceShown_ || window_->isVisible();
        // A window of the program came to the front (Save Layout, Settings, Choose Windows, …):
        // the panel steps aside, as it would stand over it otherwise, taller than the window
        // at a large text size, and take the clicks and keys meant for it. An alert, modal to
        // the panel, keeps it: it stands over the panel and hands the focus back when answered;
        // a menu or list that drops down from the panel is the panel's own.
        if (window_->isVisible() && focus != window_->windowHandle() && standsApart(focus)) {
            steppingAsideFor_ = focus;
            steppingAsideSince_ = now();
            stepAside();
        }
        return;
    }
    // The deactivation that a hide brings can arrive after the panel was asked back (a second
    // start right after Escape): it belongs to the hidden panel, not to the one on screen.
    if (!window_->isVisible() || !activeSinceShown_) {
        return;
    }
    if (focusAskedBack_ && now() - *focusAskedBack_ < focusBackSettle) {
        focusAskedBack_.reset();
        window_->raise();
        window_->activateWindow();
        return;
    }
    hidePanel();
    hiddenByDeactivation_ = now();
}

void PanelShell::setActiveWindowSource(std::function<std::optional<quint64>()> source)
{
    activeWindow_ = std::move(source);
}

void PanelShell::stepAside()
{
    stepAsideTimer_.stop();
    QWindow *front = steppingAsideFor_;
    if (!front || !front->isVisible() || !window_->isVisible()) {
        steppingAsideFor_ = nullptr;
        return;
    }
    // Qt hears of the focus when the X server moves it, which can be before the window manager
    // has taken the window as its active one: a panel unmapped in between is, to the window
    // manager, its active window going, and it hands the focus to another application's
    // window. So the panel goes once the window manager names the new window, or where it names
    // none at all, or once it has had its time.
    const std::optional<quint64> active = activeWindow_ ? activeWindow_() : std::nullopt;
    if (!active || *active == front->winId() || now() - steppingAsideSince_ >= stepAsideLimit) {
        steppingAsideFor_ = nullptr;
        hidePanel();
        return;
    }
    stepAsideTimer_.start();
}

bool PanelShell::standsApart(const QWindow *window)
{
    const Qt::WindowType type = window->type();
    return window->isVisible() && window->modality() == Qt::NonModal
        && (type == Qt::Window || type == Qt::Dialog);
}

void PanelShell::pointerPressed(QPoint at)
{
    if (mode_ != Mode::tray || !window_->isVisible()) {
        return;
    }
    // A press on the icon is the tray's to answer (its activation may even come first and have
    // opened the panel); where the tray does not say where its icon is, the click that opened
    // the panel marks it.
    const QRect icon = iconGeometry_ ? iconGeometry_() : QRect();
    if ((icon.isValid() && icon.contains(at)) || (anchor_.isValid() && anchor_.contains(at))) {
        return;
    }
    // The program's own windows handle their clicks.
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window->isVisible() && window->frameGeometry().contains(at)) {
            return;
        }
    }
    hidePanel();
    // The click may be on the icon of a tray that activates it afterwards: that activation must
    // not open the panel again.
    hiddenByDeactivation_ = now();
}

void PanelShell::watchOpened(QWindow *window)
{
    opened_.removeAll(nullptr);
    if (opened_.contains(window)) {
        return;
    }
    opened_.append(window);
    // The window it was opened from, named now: a window deleted once closed (Add Applications)
    // no longer names it when it is destroyed, and a hand-back to the panel then would follow the
    // one to that window and take the focus from it.
    const QPointer<QWindow> opener(window->transientParent());
    connect(window, &QWindow::visibleChanged, this,
            [this, closing = QPointer(window), opener](bool visible) {
                if (!visible) {
                    QWindow *parent = closing ? closing->transientParent() : nullptr;
                    openedWindowClosed(parent ? parent : opener.data());
                }
            });
    connect(window, &QObject::destroyed, this, [this, opener] { openedWindowClosed(opener); });
}

void PanelShell::panelActivated()
{
    // Brought back to the front: it no longer steps aside.
    steppingAsideFor_ = nullptr;
    // The window manager gave the panel the focus back after a window it opened closed, before
    // or without the panel asking: Qt puts the focus where it last was (the button that opened
    // that window, or Quit), where Return would not do what the panel offers first.
    if (focusFirstOnActivation_) {
        focusFirstOnActivation_ = false;
        focusContent();
    }
}

void PanelShell::openedWindowClosed(QWindow *opener)
{
    focusFirstOnActivation_ = true;
    // Qt forgets a focused window that goes away without telling anyone, and the window manager
    // may hand the focus to any window: the panel would stay up without the focus, deaf to a
    // click elsewhere and to Escape. It takes the focus back instead, as it had it before that
    // window opened. Later, once the closing is over, when no other window of the program took it.
    // The window manager's own choice of a window for the closed one's focus can still come after
    // that (see focusBackSettle).
    // Without a tray the same holds for the panel window, unless it was minimized meanwhile: the
    // window manager would otherwise hand the focus to another application.
    QTimer::singleShot(0, this, [this, opener = QPointer(opener)] {
        if (!window_->isVisible() || window_->isMinimized()) {
            return;
        }
        const QWindow *focus = QGuiApplication::focusWindow();
        if (focus == window_->windowHandle()) {
            panelActivated();
            return;
        }
        if (focus && focus->isVisible()) {
            return;
        }
        // A window opened from another of the program's windows (Add Applications from the
        // settings) hands the focus back to that one: Escape then closes it, not the panel.
        if (opener && opener->isVisible() && opener != window_->windowHandle()) {
            opener->requestActivate();
            return;
        }
        if (mode_ == Mode::tray) {
            focusAskedBack_ = now();
        }
        focusFirstOnActivation_ = false;
        window_->raise();
        window_->activateWindow();
        focusContent();
    });
}

bool PanelShell::taskbarShowsPanel() const
{
    // A bar that reserves room along the primary monitor's edge is where these desktops list
    // their windows (Xfce, MATE, LXDE, tint2, Plasma); a window manager alone reserves none.
    const auto [screen, area] = primaryScreen_ ? primaryScreen_() : std::pair(QRect(), QRect());
    return area.isValid() && screen.isValid() && area != screen;
}

QRect PanelShell::anchorArea() const
{
    const QPoint point =
        mode_ == Mode::tray && anchor_.isValid() ? anchor_.center() : window_->geometry().center();
    return workArea_ ? workArea_(point) : QRect();
}

void PanelShell::fit(bool askAgain)
{
    QLayout *layout = window_->layout();
    if (!layout) {
        return;
    }
    const QMargins margins = frameMargins();
    // The panel's own edge (the border) counts towards what must fit on the screen; the shadow
    // may reach past it.
    const QMargins edge = frame_ == Frame::none ? QMargins() : QMargins(1, 1, 1, 1);
    const QMargins shadow = margins - edge;
    const int contentWidth = panelWidth;
    int height = edge.top() + edge.bottom();
    if (content_) {
        // As tall as the content wants to be at the panel's width; a taller one than the screen
        // scrolls.
        const QWidgetItem item(content_);
        height +=
            item.hasHeightForWidth() ? item.heightForWidth(contentWidth) : item.sizeHint().height();
    }
    const QRect area = anchorArea();
    if (area.isValid()) {
        height = std::min(height, area.height());
    }
    height = std::max(height, 1);
    const QSize panel(contentWidth + edge.left() + edge.right(), height);
    const QSize window(panel.width() + shadow.left() + shadow.right(),
                       panel.height() + shadow.top() + shadow.bottom());
    // Only a window on the screen has a window manager that may have refused it.
    askAgain = askAgain && window_->isVisible();
    if (askAgain && window_->size() == window) {
        // Qt asks the window system only for a size other than the one it believes the window
        // has: one pixel off first, then the size itself.
        window_->resize(window + QSize(0, 1));
    }
    if (window_->size() != window) {
        window_->resize(window);
    }
    if (mode_ == Mode::tray && anchor_.isValid() && area.isValid()) {
        const QPoint place =
            PanelPlacement::topLeft(panel, anchor_, area) - QPoint(shadow.left(), shadow.top());
        if (askAgain && window_->pos() == place) {
            window_->move(place + QPoint(0, 1));
        }
        window_->move(place);
    }
}

} // namespace ostrel
