/*
 * Walks a widget window with Tab the way a keyboard user would and judges the order of the stops.
 * tabWalk makes the window active, presses Tab on whatever holds the focus and collects stops
 * until the focus leaves the window or comes back to the first stop. readingOrderFaults compares
 * each pair of neighbouring stops in their nearest common ancestor's coordinates.
 * expectTabInReadingOrder checks that every stop is visible and that the walk, rotated to start at
 * the topmost stop, keeps to reading order.
 */
#include "KeyboardWalk.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace ostrel::test {

namespace {

void settle()
{
    // Three rounds let events posted while handling earlier ones arrive as well, before the focus
    // is read.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

// The widget whose coordinates two stops are compared in: their nearest common ancestor.
QWidget *commonAncestor(QWidget *a, QWidget *b)
{
    // Walking up from a, the first widget that contains b, or is b, is the nearest common
    // ancestor; widgets in separate hierarchies give nullptr.
    for (QWidget *w = a; w; w = w->parentWidget()) {
        if (w->isAncestorOf(b) || w == b) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

void makeActive(QWidget *window)
{
    if (window) {
        window->activateWindow();
    }
    // Qt 6.5 deprecates this for activateWindow() alone, which on the offscreen platform asks for
    // an activation that never comes (qWaitForWindowActive waits in vain); the tests need the
    // application's own notion of the active window, set at once.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
}

QList<QWidget *> tabWalk(QWidget *window, int limit)
{
    makeActive(window);
    settle();
    QList<QWidget *> visited;
    for (int press = 0; press < limit; ++press) {
        QWidget *focus = QApplication::focusWidget();
        // Before anything in this window has the focus, the key goes to the window itself, so the
        // first press still starts the walk.
        QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Tab);
        settle();
        QWidget *now = QApplication::focusWidget();
        // The walk ends when the focus is lost, leaves the window or returns to the first stop,
        // which is one round. The limit ends a cycle that never reaches that first stop.
        if (!now || now->window() != window || (!visited.isEmpty() && now == visited.first())) {
            break;
        }
        visited.append(now);
    }
    return visited;
}

QString stopName(const QWidget *widget)
{
    if (!widget->objectName().isEmpty()) {
        return widget->objectName();
    }
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    return QString::fromLatin1(widget->metaObject()->className());
}

QList<QString> stopNames(const QList<QWidget *> &stops)
{
    QList<QString> names;
    for (const QWidget *stop : stops) {
        names.append(stopName(stop));
    }
    return names;
}

QList<QString> readingOrderFaults(const QList<QWidget *> &stops)
{
    QList<QString> faults;
    for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
        QWidget *a = stops[i];
        QWidget *b = stops[i + 1];
        QWidget *common = commonAncestor(a, b);
        // Stops without a shared ancestor have no common coordinates and are left unjudged.
        if (!common) {
            continue;
        }
        // Both rectangles are mapped into the common ancestor. With a at 0,0 and 100×20,
        // ra.bottom() is 19, so b counts as below from y 17 on; the 2-pixel slack accepts slightly
        // touching rows.
        const QRect ra(a->mapTo(common, QPoint()), a->size());
        const QRect rb(b->mapTo(common, QPoint()), b->size());
        const bool below = rb.top() >= ra.bottom() - 2;
        const bool besideRight =
            rb.top() < ra.bottom() && rb.bottom() > ra.top() && rb.left() >= ra.right() - 2;
        if (!below && !besideRight) {
            faults.append(stopName(a) + " → " + stopName(b));
        }
    }
    return faults;
}

bool showsFocus(QWidget *widget)
{
    return widget->isVisible() && !widget->size().isEmpty() && !widget->visibleRegion().isEmpty();
}

void expectTabInReadingOrder(QWidget *window)
{
    const QList<QWidget *> stops = tabWalk(window);
    ASSERT_FALSE(stops.isEmpty());
    for (QWidget *stop : stops) {
        EXPECT_TRUE(showsFocus(stop)) << stopName(stop).toStdString();
    }
    // Round from the topmost stop: down the window.
    QList<QWidget *> fromTop = stops;
    const auto top = std::min_element(fromTop.begin(), fromTop.end(), [&](QWidget *a, QWidget *b) {
        return a->mapTo(window, QPoint()).y() < b->mapTo(window, QPoint()).y();
    });
    // After the rotation the topmost stop comes first, so the jump from the bottom back up to the
    // top is not reported as a fault.
    std::rotate(fromTop.begin(), top, fromTop.end());
    EXPECT_EQ(readingOrderFaults(fromTop), QList<QString>{});
}

} // namespace ostrel::test
