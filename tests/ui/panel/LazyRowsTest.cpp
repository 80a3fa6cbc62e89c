/*
 * Tests LazyRows, a column that builds its rows through a Source only around what a scroll area
 * shows, yet is as tall as all its rows, so the scroll range covers the whole list. The tests
 * check that rows scrolled far away are dropped unless they hold the focus or the Source's keep
 * callback claims them. They also check that Tab and Shift+Tab walk every row in order, with each
 * row made and scrolled into view as focus reaches it. Window puts a LazyRows between two buttons
 * in a ReadingWindow, counts how often a row is made and holds the indices that keep reports. The
 * last test checks that outside a scroll area every row exists, with spacing between rows.
 */
#include "KeyboardWalk.h"
#include "UiTest.h"

#include "ui/panel/LazyRows.h"
#include "ui/panel/ReadingOrder.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace ostrel {
namespace {

// Fixed height of the scroll area. With rows 20 or 30 high, about ten rows fit in the view, which
// sets the counts the tests expect.
constexpr int viewHeight = 200;

// A row of `height` with two buttons side by side, named after its index.
QWidget *buttonRow(int index, int height)
{
    auto *row = new QWidget;
    // The "row-N" name is how the keep callback and the child-order check recover the index, by
    // dropping its first four characters with mid(4).
    row->setObjectName(QStringLiteral("row-%1").arg(index));
    row->setFixedHeight(height);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    for (const char *part : {"select", "menu"}) {
        auto *button = new QPushButton(QStringLiteral("%1 %2").arg(QLatin1String(part)).arg(index));
        // Buttons are named "select-N" and "menu-N"; the Tab test reads N back as the text after
        // the first '-'.
        button->setObjectName(QStringLiteral("%1-%2").arg(QLatin1String(part)).arg(index));
        // With TabFocus, keyboard navigation can reach the button but a mouse click does not give
        // it focus.
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedHeight(height);
        line->addWidget(button);
    }
    return row;
}

// A window whose Tab follows the reading order, as the program's windows do.
class ReadingWindow final : public QWidget {
protected:
    // Qt's own focus chain is used only when ReadingOrder::moveFocus returns false.
    bool focusNextPrevChild(bool next) override
    {
        return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
    }
};

struct Window {
    ReadingWindow window;
    QPushButton *above;
    QScrollArea *scroll;
    LazyRows *rows;
    QPushButton *below;
    // Counts every call to source.make, including a second call for a row made again after it was
    // dropped.
    int made = 0;
    // Indices the keep callback answers true for. Tests change it between scrolls to pin or
    // release rows.
    std::set<int> kept;

    // `count` rows, 20 high and every tenth 30, in a view 200 high between two buttons.
    explicit Window(int count)
    {
        // Widgets added to this layout become children of window, so they are destroyed along with
        // the Window.
        auto *column = new QVBoxLayout(&window);
        above = new QPushButton(QStringLiteral("above"));
        above->setObjectName(QStringLiteral("above"));
        above->setFocusPolicy(Qt::TabFocus);
        column->addWidget(above);
        LazyRows::Source source;
        // Each make is counted before the row is built, with the height heightOf gives for that
        // index.
        source.make = [this](int index) {
            ++made;
            return buttonRow(index, heightOf(index));
        };
        // kind is 1 for exactly the rows heightOf makes 30 high (index % 10 == 9) and 0 for the
        // 20-high ones.
        source.kind = [](int index) { return index % 10 == 9 ? 1 : 0; };
        source.keep = [this](QWidget *row) {
            // Reads the index back from the row's "row-N" name and asks whether it is in kept.
            return kept.contains(row->objectName().mid(4).toInt());
        };
        rows = new LazyRows(std::move(source), count);
        scroll = new QScrollArea;
        // A resizable widget takes the viewport's width. The scroll range then follows the height
        // of rows, which the first test compares with the scroll bar maximum.
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(viewHeight);
        scroll->setWidget(rows);
        column->addWidget(scroll);
        below = new QPushButton(QStringLiteral("below"));
        below->setObjectName(QStringLiteral("below"));
        below->setFocusPolicy(Qt::TabFocus);
        column->addWidget(below);
        // The window is shown and laid out without appearing on screen.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(300, 400);
        window.show();
        // Lets layout and any row making triggered by showing finish before the constructor
        // returns.
        settle();
    }

    // Nine rows of 20 followed by one of 30, repeated.
    static int heightOf(int index) { return index % 10 == 9 ? 30 : 20; }
    // Each earlier row adds 20, plus 10 for each 30-high row before it. For example, index 25 has
    // rows 9 and 19 before it, giving 25 * 20 + 2 * 10 = 520.
    static int topOf(int index) { return index * 20 + index / 10 * 10; }

    static void settle()
    {
        // A single pass may leave events posted while it ran, such as a relayout after a scroll.
        // Three passes let those run too.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    std::set<int> existing() const
    {
        std::set<int> indices;
        // rows() yields index and widget pairs for the rows LazyRows holds at the moment; only the
        // indices are collected.
        for (const auto &[index, row] : rows->rows()) {
            indices.insert(index);
        }
        return indices;
    }

    void scrollTo(int y)
    {
        // The value is in pixels, not a row index; callers pass topOf(index) to put a row at the
        // top of the view.
        scroll->verticalScrollBar()->setValue(y);
        settle();
    }

    // Whether the row lies wholly inside the view.
    bool inView(int index) const
    {
        const QWidget *row = rows->row(index);
        // A row LazyRows does not hold counts as out of view.
        if (!row) {
            return false;
        }
        // The row's top-left corner is mapped into viewport coordinates. Containment of the whole
        // rect means fully visible, and a row touching the edge still counts.
        const QRect place(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
        return scroll->viewport()->rect().contains(place);
    }

    QString focused() const
    {
        // Empty when no widget has focus, so comparisons fail instead of crashing.
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the widget with focus. settle then lets the focus move, row making and
        // scrolling finish before the caller checks.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    }
};

class LazyRowsTest : public ::testing::Test {
protected:
    // Each test needs a running UI application before it builds widgets.
    void SetUp() override { test::ensureUiApplication(); }
};

TEST_F(LazyRowsTest, OnlyTheRowsNearTheViewExistInAColumnAsTallAsAllOfThem)
{
    Window shown(1000);
    // 100 rows of each ten: nine of 20 and one of 30.
    EXPECT_EQ(shown.rows->height(), 100 * (9 * 20 + 30));
    // The scroll range reaches the last row, even though most rows were never made.
    EXPECT_EQ(shown.scroll->verticalScrollBar()->maximum(),
              shown.rows->height() - shown.scroll->viewport()->height());
    const std::set<int> rows = shown.existing();
    // The view and as much again below it, and the last row.
    EXPECT_TRUE(rows.contains(0));
    // Row 999 exists from the start although it is far below the view.
    EXPECT_TRUE(rows.contains(999));
    EXPECT_GE(rows.size(), 20u);
    EXPECT_LE(rows.size(), 40u);
    // make was called fewer than 45 times for 1000 rows, so rows are not built up front.
    EXPECT_LT(shown.made, 45);
    for (int index : rows) {
        SCOPED_TRACE(index);
        // Every row LazyRows holds sits at the same place and size it would have in a fully built
        // column, spanning its full width.
        EXPECT_EQ(shown.rows->row(index)->geometry(),
                  QRect(0, Window::topOf(index), shown.rows->width(), Window::heightOf(index)));
    }
    // Children in the order of their rows.
    QList<int> order;
    // The row's widget children must come in increasing index order. The index is parsed from
    // "row-N".
    for (QObject *child : shown.rows->children()) {
        order.append(child->objectName().mid(4).toInt());
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(LazyRowsTest, ScrollingMakesTheRowsComingIntoViewAndDropsThoseLeftFarBehind)
{
    // topOf(500) = 500 * 20 + 50 * 10 = 10500 puts row 500 at the top of the view.
    Window shown(1000);
    shown.scrollTo(Window::topOf(500));
    std::set<int> rows = shown.existing();
    for (int index = 500; index < 510; ++index) {
        EXPECT_TRUE(rows.contains(index)) << index;
    }
    // Rows 0 and 999 stay. Row 5, far behind, and row 600, well below the view, are gone.
    EXPECT_TRUE(rows.contains(0));
    EXPECT_TRUE(rows.contains(999));
    EXPECT_FALSE(rows.contains(5));
    EXPECT_FALSE(rows.contains(600));
    EXPECT_LE(rows.size(), 40u);
    EXPECT_TRUE(shown.inView(500));

    // At the maximum, row 999 is fully in view and row 500 has been dropped.
    shown.scrollTo(shown.scroll->verticalScrollBar()->maximum());
    rows = shown.existing();
    EXPECT_TRUE(rows.contains(998));
    EXPECT_TRUE(shown.inView(999));
    EXPECT_FALSE(rows.contains(500));
    EXPECT_LE(rows.size(), 40u);
}

TEST_F(LazyRowsTest, RowsWithTheFocusOrKeptByTheSourceStayOutOfView)
{
    Window shown(1000);
    test::makeActive(&shown.window);
    // The focus goes to a button inside row 3, so the row itself holds the focus.
    QWidget *focused = shown.window.findChild<QWidget *>(QStringLiteral("menu-3"));
    focused->setFocus(Qt::TabFocusReason);
    // kept is set before the scroll that would drop row 7, because keep is consulted when rows
    // leave the view.
    shown.kept = {7};
    QWidget *keptRow = shown.rows->row(7);
    shown.scrollTo(Window::topOf(500));
    EXPECT_EQ(shown.rows->row(3), focused->parentWidget());
    EXPECT_EQ(shown.rows->row(7), keptRow);
    // Row 8 is next to row 7 but neither focused nor kept, so it goes.
    EXPECT_FALSE(shown.existing().contains(8));

    // With kept cleared and focus moved out of the column, the next scroll drops both rows.
    shown.kept.clear();
    shown.above->setFocus(Qt::TabFocusReason);
    shown.scrollTo(Window::topOf(600));
    EXPECT_FALSE(shown.existing().contains(3));
    EXPECT_FALSE(shown.existing().contains(7));
}

TEST_F(LazyRowsTest, TabGoesThroughEveryRowInOrderMakingEachAndScrollingToIt)
{
    Window shown(1000);
    test::makeActive(&shown.window);
    shown.above->setFocus(Qt::TabFocusReason);
    QStringList walked;
    // 80 presses cover the select and menu buttons of rows 0 to 39. Every focused button's row
    // must be fully in view at that moment.
    for (int press = 0; press < 2 * 40; ++press) {
        shown.press(Qt::Key_Tab);
        walked.append(shown.focused());
        // The index is the text after the first '-' in "select-N" or "menu-N".
        const int index = shown.focused().section('-', 1).toInt();
        ASSERT_TRUE(shown.inView(index)) << walked.join(", ").toStdString();
    }
    QStringList expected;
    for (int index = 0; index < 40; ++index) {
        expected << QStringLiteral("select-%1").arg(index) << QStringLiteral("menu-%1").arg(index);
    }
    EXPECT_EQ(walked, expected);

    // Back the same way, and out above the column.
    shown.press(Qt::Key_Backtab);
    // After 80 presses the focus is on menu-39, so one Backtab goes to select-39.
    EXPECT_EQ(shown.focused(), "select-39");
    // showRow(1) returns row 1's widget, and its select button is focused directly.
    shown.rows->showRow(1)->findChild<QWidget *>(QStringLiteral("select-1"))->setFocus();
    shown.press(Qt::Key_Backtab);
    EXPECT_EQ(shown.focused(), "menu-0");
    shown.press(Qt::Key_Backtab);
    EXPECT_EQ(shown.focused(), "select-0");
    shown.press(Qt::Key_Backtab);
    // Backtab from the first button of row 0 leaves the column for the button above it.
    EXPECT_EQ(shown.focused(), "above");

    // From below the column, Shift+Tab lands on the last row however far the view is from it.
    shown.scrollTo(0);
    // The view is at the top, about 1000 rows away from the last row.
    shown.below->setFocus(Qt::TabFocusReason);
    shown.press(Qt::Key_Backtab);
    // Shift+Tab from below enters at the last button of the last row and scrolls it fully into
    // view.
    EXPECT_EQ(shown.focused(), "menu-999");
    EXPECT_TRUE(shown.inView(999));
    shown.press(Qt::Key_Backtab);
    EXPECT_EQ(shown.focused(), "select-999");
    shown.press(Qt::Key_Backtab);
    EXPECT_EQ(shown.focused(), "menu-998");
    shown.press(Qt::Key_Tab);
    shown.press(Qt::Key_Tab);
    shown.press(Qt::Key_Tab);
    // From menu-998, three Tabs go to select-999, then menu-999, then out to the button below.
    EXPECT_EQ(shown.focused(), "below");
}

TEST_F(LazyRowsTest, OutOfAScrollAreaEveryRowExistsWithItsSpacing)
{
    test::ensureUiApplication();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    LazyRows::Source source;
    source.make = [](int index) { return buttonRow(index, 20); };
    // The third argument is the spacing placed between rows; no Source callback other than make is
    // set.
    auto *rows = new LazyRows(std::move(source), 6, 5);
    column->addWidget(rows);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    Window::settle();
    ASSERT_EQ(rows->rows().size(), 6u);
    // Six rows of 20 with five gaps of 5 come to 145.
    EXPECT_EQ(rows->height(), 6 * 20 + 5 * 5);
    for (int index = 0; index < 6; ++index) {
        // Row index starts at index * (20 + 5); for example, row 3 starts at 75.
        EXPECT_EQ(rows->row(index)->y(), index * 25);
    }
}

} // namespace
} // namespace ostrel
