#include "UiTest.h"

#include "ui/panel/AccessibleExtents.h"
#include "ui/panel/OverlayScrolling.h"
#include "ui/panel/ScreenReader.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QScreen>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ostrel {
namespace {

// Run at 1× and, as a scaled case, at 1.5× and 2× (QT_SCALE_FACTOR): the places an interface
// gives are measured in the screen's pixels, never in Qt's units. (The outside test of the text
// size measures them against the X server's windows.)
class AccessibleExtents : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureUiApplication();
        ostrel::AccessibleExtents::install();
    }

    // A window as the program's are made: a plain button, a label given another role, and a
    // button inside a scroll area whose interface the program makes.
    struct Window {
        std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
        QPushButton *button = nullptr;
        QLabel *heading = nullptr;
        QPushButton *inner = nullptr;
    };

    static Window shownWindow()
    {
        Window window;
        auto *layout = new QVBoxLayout(window.top.get());
        window.button = new QPushButton(QStringLiteral("Save Layout"));
        layout->addWidget(window.button);
        window.heading = new QLabel(QStringLiteral("Layouts"));
        layout->addWidget(window.heading);
        auto *area = new QScrollArea;
        auto *content = new QWidget;
        auto *contentLayout = new QVBoxLayout(content);
        window.inner = new QPushButton(QStringLiteral("Restore"));
        contentLayout->addWidget(window.inner);
        contentLayout->addStretch();
        content->setMinimumHeight(400);
        area->setWidget(content);
        area->setWidgetResizable(true);
        overlayScrolling(area);
        layout->addWidget(area);
        window.top->setGeometry(37, 23, 260, 220);
        window.top->show();
        // Marked once Qt made its interface, as a label's text makes one at once.
        QAccessible::queryAccessibleInterface(window.heading);
        ScreenReader::setRole(window.heading, QAccessible::Heading);
        return window;
    }

    static qreal ratio() { return qGuiApp->devicePixelRatio(); }

    // Where the widget stands on the screen, in its pixels: the offscreen screen stands at the
    // origin, where Qt's units are the pixels divided by the ratio.
    static QRect pixelsOf(const QWidget *widget)
    {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return {int(std::lround(at.x() * ratio())), int(std::lround(at.y() * ratio())),
                int(std::lround(widget->width() * ratio())),
                int(std::lround(widget->height() * ratio()))};
    }

    // Within a pixel: Qt rounds a window's place in its units from the pixels.
    static testing::AssertionResult near(const QRect &found, const QRect &wanted)
    {
        const bool close = std::abs(found.left() - wanted.left()) <= 1
            && std::abs(found.top() - wanted.top()) <= 1
            && std::abs(found.right() - wanted.right()) <= 1
            && std::abs(found.bottom() - wanted.bottom()) <= 1;
        if (close) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure()
            << "found " << found.x() << "," << found.y() << " " << found.width() << "x"
            << found.height() << ", the screen shows it at " << wanted.x() << "," << wanted.y()
            << " " << wanted.width() << "x" << wanted.height();
    }

    // The object a hit test at a point of the screen ends at, asked of the top level as the
    // accessibility bridge asks: each answer is asked again until none is deeper.
    static QAccessibleInterface *interfaceAt(QWidget *top, const QPoint &point)
    {
        QAccessibleInterface *found = nullptr;
        for (QAccessibleInterface *next =
                 QAccessible::queryAccessibleInterface(top)->childAt(point.x(), point.y());
             next; next = next->childAt(point.x(), point.y())) {
            found = next;
        }
        return found;
    }

    static QObject *hitAt(QWidget *top, const QPoint &point)
    {
        QAccessibleInterface *found = interfaceAt(top, point);
        return found ? found->object() : nullptr;
    }

    static QRect pixelsOf(const QRect &units)
    {
        return {int(std::lround(units.x() * ratio())), int(std::lround(units.y() * ratio())),
                int(std::lround(units.width() * ratio())),
                int(std::lround(units.height() * ratio()))};
    }
};

TEST_F(AccessibleExtents, EveryWidgetStandsWhereTheScreenShowsIt)
{
    const Window window = shownWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.top.get()));
    ASSERT_EQ(window.top->screen()->geometry().topLeft(), QPoint(0, 0));
    // The window drawn at the ratio: what its pixels hold.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.top.get())->rect().size(),
              window.top->grab().size());

    for (QWidget *widget :
         {window.top.get(), static_cast<QWidget *>(window.button),
          static_cast<QWidget *>(window.heading), static_cast<QWidget *>(window.inner)}) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(access, nullptr);
        EXPECT_TRUE(near(access->rect(), pixelsOf(widget))) << widget->metaObject()->className();
    }
    // The interfaces are still the widgets' own: their roles, names and actions.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(window.button);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Save Layout"));
    ASSERT_NE(button->actionInterface(), nullptr);
    EXPECT_TRUE(button->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.heading)->role(), QAccessible::Heading);
    EXPECT_EQ(button->parent()->object(), window.top.get());
}

TEST_F(AccessibleExtents, AHitTestInTheScreensPixelsFindsTheWidgetThere)
{
    const Window window = shownWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.top.get()));

    for (QWidget *widget :
         {static_cast<QWidget *>(window.button), static_cast<QWidget *>(window.heading),
          static_cast<QWidget *>(window.inner)}) {
        const QRect place = pixelsOf(widget);
        // The middle, and the last pixel in its bottom right corner.
        for (const QPoint &point : {place.center(), place.bottomRight() - QPoint(1, 1)}) {
            EXPECT_EQ(hitAt(window.top.get(), point), widget)
                << widget->metaObject()->className() << " at " << point.x() << "," << point.y();
        }
    }
    const QRect whole = pixelsOf(window.top.get());
    EXPECT_EQ(hitAt(window.top.get(), whole.bottomRight() + QPoint(5, 5)), nullptr);
}

// A tab is Qt's own, made without a widget, and tells its place in Qt's units; a point of the
// screen still finds it.
TEST_F(AccessibleExtents, AHitTestFindsATabQtDescribesByItself)
{
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    auto *tabs = new QTabBar;
    for (const char *page : {"General", "Shortcuts", "Storage"}) {
        tabs->addTab(QString::fromLatin1(page));
    }
    layout->addWidget(tabs);
    layout->addStretch();
    top.setGeometry(43, 31, 360, 120);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    for (int index = 0; index < tabs->count(); ++index) {
        const QRect tab(tabs->mapToGlobal(tabs->tabRect(index).topLeft()),
                        tabs->tabRect(index).size());
        const QAccessibleInterface *found = interfaceAt(&top, pixelsOf(tab).center());
        ASSERT_NE(found, nullptr) << index;
        EXPECT_EQ(found->role(), QAccessible::PageTab);
        EXPECT_EQ(found->text(QAccessible::Name), tabs->tabText(index));
    }
}

// A magnifier follows the caret by the places of the characters, and a point of the screen
// names the character there.
TEST_F(AccessibleExtents, ATextsCharactersStandWhereTheScreenShowsThem)
{
    QWidget top;
    auto *layout = new QVBoxLayout(&top);
    auto *field = new QLineEdit(QStringLiteral("Morning desk"));
    layout->addWidget(field);
    top.setGeometry(41, 29, 260, 60);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));

    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(field)->textInterface();
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->characterCount(), 12);
    const QRect fieldPlace = pixelsOf(field);
    for (const int offset : {0, 3, 11}) {
        const QRect place = text->characterRect(offset);
        EXPECT_TRUE(fieldPlace.contains(place)) << offset << ": " << place.x() << "," << place.y()
                                                << " " << place.width() << "x" << place.height();
        EXPECT_EQ(text->offsetAtPoint(place.center()), offset);
    }
}

// The interfaces go with their widgets, and an interface dropped while its widget lives (as
// the screen reader's marks drop one) takes what it wraps along: the sanitizer build sees
// what is left behind or used after it went.
TEST_F(AccessibleExtents, InterfacesGoWithTheirWidgets)
{
    Window window = shownWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.top.get()));
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(window.button);
    const QAccessible::Id id = QAccessible::uniqueId(button);
    QAccessibleInterface *own = ostrel::AccessibleExtents::unwrapped(button);
    const QAccessible::Id ownId = QAccessible::uniqueId(own);

    ScreenReader::setSelected(window.button, true);
    EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(ownId), nullptr);
    QAccessibleInterface *marked = QAccessible::queryAccessibleInterface(window.button);
    EXPECT_TRUE(marked->state().selected);
    EXPECT_TRUE(near(marked->rect(), pixelsOf(window.button)));

    const QAccessible::Id markedId = QAccessible::uniqueId(marked);
    const QAccessible::Id markedOwnId =
        QAccessible::uniqueId(ostrel::AccessibleExtents::unwrapped(marked));
    delete window.button;
    EXPECT_EQ(QAccessible::accessibleInterface(markedId), nullptr);
    EXPECT_EQ(QAccessible::accessibleInterface(markedOwnId), nullptr);
    EXPECT_EQ(hitAt(window.top.get(), pixelsOf(window.heading).center()), window.heading);
    window.top.reset();
}

} // namespace
} // namespace ostrel
