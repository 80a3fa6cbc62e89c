#include "UiTest.h"

#include "ui/panel/OverlayScrolling.h"

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

class ScreenReaderTest : public test::UiTest {};

// A screen reader reads a count of children and then asks for each: when a scroll bar goes away
// in between (a window that shrinks, a prompt that closes), the question names a child that is
// no longer there. Qt's own interface read past its list then, and the program fell over.
TEST_F(ScreenReaderTest, AScrollAreasChildAskedForByAStaleCountIsNothing)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *area = new QScrollArea;
    auto *content = new QWidget;
    content->setMinimumHeight(1000);
    area->setWidget(content);
    layout->addWidget(area);
    overlayScrolling(area);
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(access, nullptr);
    const int before = access->childCount();
    ASSERT_EQ(before, 2); // the viewport and the vertical scroll bar's container
    EXPECT_EQ(access->child(0)->object(), area->viewport());
    EXPECT_EQ(access->indexOfChild(access->child(1)), 1);

    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(access->childCount(), 1);
    for (const int stale : {before - 1, before, before + 100, -1}) {
        EXPECT_EQ(access->child(stale), nullptr) << stale;
    }
    EXPECT_EQ(access->child(0)->object(), area->viewport());
}

} // namespace
} // namespace ostrel
