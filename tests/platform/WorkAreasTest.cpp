// Where the program's windows may stand: each monitor's available area, and windows moved (never
// cut) to lie wholly inside it, on the offscreen platform (one 800 × 800 screen at one pixel per
// unit, where Qt's coordinates are the screen's pixels).

#include "platform/RootPixels.h"
#include "platform/WorkAreas.h"

#include "TestApplication.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMoveEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// Two monitors side by side: the primary on the right with a panel along one of its edges, the
// other on the left with nothing reserved.
const QRect primary(1280, 0, 1920, 1080);
const QRect second(0, 0, 1280, 1024);

class WorkAreasTest : public ::testing::Test {
protected:
    void SetUp() override { test::ensureApplication(); }
    void TearDown() override { WorkAreas::setSource({}); }

    void reserve(QRect available)
    {
        WorkAreas::setSource([available] {
            return QList<WorkAreas::Monitor>{{primary, available}, {second, second}};
        });
    }
};

TEST_F(WorkAreasTest, AWindowIsMovedInsideTheAreaEachPanelLeavesNeverCut)
{
    struct Case {
        const char *panel;
        QRect available;
        QRect frame;
        QRect inside;
    };
    const Case cases[] = {
        // The settings window reaching under a bottom panel moves up by as much.
        {"bottom", {1280, 0, 1920, 1054}, {1800, 208, 640, 872}, {1800, 182, 640, 872}},
        {"left", {1328, 0, 1872, 1080}, {1290, 100, 640, 500}, {1328, 100, 640, 500}},
        {"top", {1280, 26, 1920, 1054}, {1500, 0, 640, 500}, {1500, 26, 640, 500}},
        {"right", {1280, 0, 1872, 1080}, {2700, 100, 640, 500}, {2512, 100, 640, 500}},
        {"inside already", {1280, 0, 1920, 1054}, {1500, 100, 640, 500}, {1500, 100, 640, 500}},
        // Taller than the area: its top stays in it, with its title bar.
        {"too tall", {1280, 26, 1920, 1028}, {1500, 300, 640, 1100}, {1500, 26, 640, 1100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.panel);
        reserve(c.available);
        EXPECT_EQ(WorkAreas::availableFor(c.frame), c.available);
        EXPECT_EQ(WorkAreas::keptInside(c.frame, WorkAreas::availableFor(c.frame)), c.inside);
    }
}

TEST_F(WorkAreasTest, AWindowBelongsToTheMonitorOfItsCentreElseTheOneItOverlapsMost)
{
    reserve({1280, 0, 1920, 1054});
    EXPECT_EQ(WorkAreas::availableFor({100, 100, 400, 300}), second);
    EXPECT_EQ(WorkAreas::availableFor({1100, 100, 400, 300}), primary.adjusted(0, 0, 0, -26));
    // Centred below the shorter monitor: the monitor it overlaps most.
    EXPECT_EQ(WorkAreas::availableFor({100, 900, 400, 300}), second);
    // Nowhere near a monitor: the primary's.
    EXPECT_EQ(WorkAreas::availableFor({-5000, -5000, 10, 10}), primary.adjusted(0, 0, 0, -26));
    // Too wide for the monitor it stands on: kept inside one that holds it whole.
    EXPECT_EQ(WorkAreas::areaHolding({100, 100, 1282, 300}), primary.adjusted(0, 0, 0, -26));
    EXPECT_EQ(WorkAreas::areaHolding({100, 100, 400, 300}), second);
    EXPECT_EQ(WorkAreas::areaHolding({1500, 100, 2000, 300}), primary.adjusted(0, 0, 0, -26))
        << "too wide for every monitor: its own";
    EXPECT_EQ(WorkAreas::availableAt({10, 10}), second);
    EXPECT_EQ(WorkAreas::availableAt({10, 1050}), QRect()) << "below the shorter monitor";

    // Without a source of its own: Qt's screens.
    WorkAreas::setSource({});
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(WorkAreas::monitors().size(), 1);
    EXPECT_EQ(WorkAreas::monitors().first(),
              (WorkAreas::Monitor{screen->geometry(), screen->availableGeometry()}));
    // A source that knows no monitor leaves Qt's too.
    WorkAreas::setSource([] { return QList<WorkAreas::Monitor>(); });
    EXPECT_EQ(WorkAreas::monitors().size(), 1);
}

// A window the program shows is kept inside when it is shown, once the window manager has framed
// and placed it (it is exposed), each time the window manager moves it until it is first active,
// and when its content makes it larger; a move of the person's own, once the window is active, is
// left alone. While openbox frames a window, Qt reads it for a moment at the screen's corner: no
// move is sent from there (it reached openbox after openbox had placed the window), and when Qt
// asks for that place again (its size changed in that moment) the window goes back to where it
// stood. (A tool tip's window: the offscreen platform activates any other once shown.)
TEST_F(WorkAreasTest, AFollowedWindowIsKeptInsideOnceFramedAndWhenItGrows)
{
    // Panels along the top and the bottom.
    WorkAreas::setSource([] {
        return QList<WorkAreas::Monitor>{{{0, 0, 800, 800}, {0, 26, 800, 734}}};
    });
    QWidget window(nullptr, Qt::ToolTip);
    window.setGeometry(100, 500, 300, 300);
    WorkAreas::follow(window.window());
    WorkAreas::follow(&window);
    EXPECT_EQ(window.findChildren<QObject *>(QStringLiteral("work-area-follower")).size(), 1);
    window.show();
    QWindow *handle = window.windowHandle();
    ASSERT_FALSE(handle->isExposed());
    EXPECT_EQ(window.frameGeometry().bottom(), 759) << "shown above the bottom panel";
    const QPoint put = handle->framePosition();

    // Where the window system says the window stands (its exposure waits in the queue of the
    // window system's events).
    const auto reported = [&window, handle](QPoint place) {
        const QPoint before = handle->position();
        handle->setFramePosition(place);
        QMoveEvent moved(handle->position(), before);
        QCoreApplication::sendEvent(&window, &moved);
    };
    reported({0, 0});
    EXPECT_EQ(handle->framePosition(), QPoint(0, 0)) << "no move from a place read while framed";
    // Exposed there (Qt asked for it again): back where the program put it, not to the corner.
    QCoreApplication::processEvents();
    ASSERT_TRUE(handle->isExposed());
    EXPECT_EQ(handle->framePosition(), put) << "exposed at the place read while framed";

    // Placed late, across the bottom panel, before it was active: moved up.
    window.move(100, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frameGeometry().bottom(), 759) << "placed late, before it was active";

    QEvent activated(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&window, &activated);
    window.move(100, 100);
    QCoreApplication::processEvents();
    window.resize(300, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frameGeometry().left(), 100) << "grown, then moved up";
    EXPECT_EQ(window.frameGeometry().bottom(), 759) << "grown, then moved up";

    // Qt asks again for the place it read while the window was framed, and the window manager
    // moves it there: back where it stood, though it is active.
    const QPoint stood = handle->framePosition();
    reported({0, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->framePosition(), stood) << "Qt's stale request";

    // The person puts it partly below, or under the top panel: it stays there until it grows
    // again.
    window.move(100, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frameGeometry().top(), 300);
    reported({300, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(handle->framePosition(), QPoint(300, 0)) << "the person's";
}

// A window the program did not place stands where the window manager puts it: one placed across
// the bottom panel while it is framed is moved up once it is exposed.
TEST_F(WorkAreasTest, AWindowTheWindowManagerPlacedIsKeptInsideOnceExposed)
{
    // A panel along the bottom; the window's first place (the screen's corner, its frame reaching
    // past it) is inside.
    WorkAreas::setSource([] {
        return QList<WorkAreas::Monitor>{{{-50, -50, 850, 850}, {-50, -50, 850, 810}}};
    });
    QWidget window(nullptr, Qt::ToolTip);
    window.resize(300, 300);
    WorkAreas::follow(&window);
    window.show();
    QWindow *handle = window.windowHandle();
    ASSERT_FALSE(handle->isExposed());
    for (const QPoint place : {QPoint(0, 0), QPoint(100, 600)}) {
        const QPoint before = handle->position();
        handle->setFramePosition(place);
        QMoveEvent moved(handle->position(), before);
        QCoreApplication::sendEvent(&window, &moved);
    }
    EXPECT_EQ(handle->framePosition(), QPoint(100, 600)) << "no move before it is exposed";
    QCoreApplication::processEvents();
    ASSERT_TRUE(handle->isExposed());
    EXPECT_EQ(window.frameGeometry().left(), 100);
    EXPECT_EQ(window.frameGeometry().bottom(), 759);
}

// Qt's coordinates and the screen's pixels: one space at one pixel per unit, and where Qt scales
// the program's windows (this case runs again at Qt scale 1.5 and 2) the screen's pixels divided
// by the ratio from the monitor's top left; a work area in Qt's coordinates is whole units that a
// window inside it, as Qt rounds its place and size, never leaves.
TEST_F(WorkAreasTest, RootPixelsAreQtsCoordinatesTimesTheRatio)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().topLeft(), QPoint(0, 0));
    const QRectF frame(120.5, 40, 300, 200);
    EXPECT_EQ(RootPixels::toQt(frame), QRectF(120.5 / ratio, 40 / ratio, 300 / ratio, 200 / ratio));
    EXPECT_EQ(RootPixels::fromQt(RootPixels::toQt(frame)), frame);
    EXPECT_EQ(RootPixels::toQt(QPointF(30, 600)), QPointF(30 / ratio, 600 / ratio));
    EXPECT_EQ(RootPixels::fromQt(QPointF(30, 600)), QPointF(30 * ratio, 600 * ratio));

    struct Case {
        qreal ratio;
        QRectF root;
        QRect inside;
    };
    const Case cases[] = {
        {1.0, {0, 26, 800, 774}, {0, 26, 800, 774}},
        {1.0, frame, {121, 40, 299, 200}},
        {1.5, {0, 26, 800, 774}, {0, 18, 532, 514}},
        {2.0, {0, 26, 800, 774}, {0, 13, 400, 387}},
    };
    for (const Case &c : cases) {
        if (!qFuzzyCompare(c.ratio, ratio)) {
            continue;
        }
        SCOPED_TRACE(c.ratio);
        const QRect inside = RootPixels::insideInQt(c.root);
        EXPECT_EQ(inside, c.inside);
        // A window filling it, at its far edges as Qt rounds them, stays in the screen's area.
        const QRect native(qRound(inside.x() * ratio), qRound(inside.y() * ratio),
                           qRound(inside.width() * ratio), qRound(inside.height() * ratio));
        EXPECT_TRUE(c.root.contains(QRectF(native))) << native.bottom() << " " << native.right();
    }
}

// The screen's pixels of two monitors side by side where Qt scales by a fraction (this case runs
// on such a pair at Qt scale 1.5): Qt keeps each monitor's top left, so the monitors' units leave
// a gap between them, and a place goes by the monitor that holds it in the space it is given in.
// Far right on the right monitor, a window's pixels lie beyond where that monitor's units end.
TEST_F(WorkAreasTest, TwoMonitorsPixelsGoByTheMonitorThatHoldsThemInTheirOwnSpace)
{
    if (QGuiApplication::screens().size() != 2) {
        if (qEnvironmentVariableIsSet("OSTREL_TEST_TWO_MONITORS")) {
            FAIL() << "two monitors were asked for, " << QGuiApplication::screens().size()
                   << " are there";
        }
        GTEST_SKIP() << "runs on two monitors";
    }
    const QScreen *left = nullptr;
    const QScreen *right = nullptr;
    for (const QScreen *screen : QGuiApplication::screens()) {
        (screen->geometry().x() == 0 ? left : right) = screen;
    }
    ASSERT_TRUE(left && right);
    ASSERT_EQ(right->geometry().topLeft(), QPoint(1280, 0));
    const qreal ratio = right->devicePixelRatio();
    ASSERT_GT(ratio, 1.0);

    const QRectF onRight(2600, 90, 450, 300);
    const QRectF inRightUnits(1280 + (2600 - 1280) / ratio, 90 / ratio, 450 / ratio, 300 / ratio);
    EXPECT_EQ(RootPixels::toQt(onRight), inRightUnits);
    EXPECT_EQ(RootPixels::fromQt(inRightUnits), onRight);
    // The same window as Qt gives it while it still takes it to be on the left monitor: converted
    // with that monitor's units, it is the same pixels.
    const QRectF inLeftUnits(2600 / ratio, 90 / ratio, 450 / ratio, 300 / ratio);
    EXPECT_EQ(RootPixels::fromScreen(inLeftUnits, left), onRight);
    EXPECT_EQ(RootPixels::fromScreen(inRightUnits, right), onRight);
}

} // namespace
