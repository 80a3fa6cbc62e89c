#include "Screenshots.h"

#include "TextContrast.h"
#include "UserTexts.h"

#include "platform/AppearancePalettes.h"
#include "ui/panel/ElidedLabel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QFontMetricsF>
#include <QWidget>

#include <gtest/gtest.h>

namespace ostrel::test {

namespace {

constexpr qreal ratio = 2;

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

QImage paint(QWidget *window, const QPalette &palette)
{
    window->setPalette(palette);
    settle();
    QImage image(window->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(palette.color(QPalette::Window));
    window->render(&image);
    return image;
}

// Every text the picture shows meets WCAG AA: 4.5 : 1, or 3 : 1 for large text.
void expectReadable(const QImage &picture, QWidget *window, const QString &name)
{
    for (const TextContrast &text : textContrasts(picture, window)) {
        if (!text.passes()) {
            ADD_FAILURE() << name.toStdString() << ": “" << text.text.toStdString() << "” "
                          << text.ratio << " : 1, " << QColor(text.colour).name().toStdString()
                          << " on " << QColor(text.background).name().toStdString();
        }
    }
}

// The widgets a layout places in `parent`, through its nested layouts, and shown.
QList<QWidget *> laidOut(QWidget *parent, QLayout *layout, const QWidget *window)
{
    QList<QWidget *> found;
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget()) {
            if (widget->parentWidget() == parent && widget->isVisibleTo(window)
                && !widget->size().isEmpty()) {
                found.append(widget);
            }
        } else if (QLayout *inner = item->layout()) {
            found.append(laidOut(parent, inner, window));
        }
    }
    return found;
}

std::string rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3×%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

QString where(const QWidget *widget)
{
    QStringList path;
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        path.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                               : w->objectName());
        if (w->isWindow()) {
            break;
        }
    }
    return path.join(QLatin1String(" / "));
}

// Nothing of the window is cut or pushed over, at whatever scale it is drawn: every control lies
// inside its parent (what a scroll area scrolls excepted), no two controls one layout places
// overlap, and a text cut at its end would not fit at one pixel per unit either.
void expectLaidOut(QWidget *window, const QString &name)
{
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (widget->isWindow() || !widget->isVisibleTo(window)
            || widget->size().isEmpty()
            // Drawn round its control, over what lies there.
            || widget->objectName() == QLatin1String("focus-ring")) {
            continue;
        }
        QWidget *parent = widget->parentWidget();
        const auto *scroll =
            qobject_cast<const QAbstractScrollArea *>(parent ? parent->parentWidget() : nullptr);
        if ((scroll && scroll->viewport() == parent)
            // An introduction's drawing is laid out in a frame taller than the slot that shows
            // its middle.
            || parent->objectName() == QLatin1String("hairline-artwork-slot")) {
            continue;
        }
        if (!parent->rect().contains(widget->geometry())) {
            ADD_FAILURE() << name.toStdString() << ": " << where(widget).toStdString() << " "
                          << rectText(widget->geometry()) << " outside its parent, "
                          << parent->width() << "×" << parent->height();
        }
    }
    QList<QWidget *> parents = widgets;
    parents.prepend(window);
    for (QWidget *parent : parents) {
        if (!parent->isVisibleTo(window) && parent != window) {
            continue;
        }
        const QList<QWidget *> placed = laidOut(parent, parent->layout(), window);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            for (qsizetype j = i + 1; j < placed.size(); ++j) {
                if (placed[i]->geometry().intersects(placed[j]->geometry())) {
                    ADD_FAILURE() << name.toStdString() << ": " << where(placed[i]).toStdString()
                                  << " " << rectText(placed[i]->geometry()) << " and "
                                  << where(placed[j]).toStdString() << " "
                                  << rectText(placed[j]->geometry()) << " overlap";
                }
            }
        }
    }
    QImage onePixelPerUnit(1, 1, QImage::Format_ARGB32);
    for (const ElidedLabel *label : window->findChildren<ElidedLabel *>()) {
        if (!label->isVisibleTo(window) || label->shownText() == label->text()) {
            continue;
        }
        const QFontMetricsF metrics(label->font(), &onePixelPerUnit);
        if (metrics.horizontalAdvance(label->text()) <= label->contentsRect().width()) {
            ADD_FAILURE() << name.toStdString() << ": “" << label->text().toStdString()
                          << "” is cut although it fits";
        }
    }
}

// Where the pictures of a window drawn at another scale than one pixel per unit go beside the
// others: their names say the scale.
QString scaled(const QString &name, const QWidget *window)
{
    const qreal scale = window->devicePixelRatioF();
    return qFuzzyCompare(scale, 1.0) ? name
                                     : name + QStringLiteral("@") + QString::number(scale) + 'x';
}

} // namespace

QString screenshotFolder()
{
    return QStringLiteral(OSTREL_SCREENSHOT_DIR);
}

Screenshots renderToPng(QWidget *topLevel, const QString &pictureName)
{
    const bool wasVisible = topLevel->isVisible();
    if (!wasVisible) {
        // Shown without reaching the screen, so that layouts and polish run as they do for a
        // real window.
        topLevel->setAttribute(Qt::WA_DontShowOnScreen, true);
        if (topLevel->size().isEmpty() || !topLevel->testAttribute(Qt::WA_Resized)) {
            // Its natural size, not bounded by the test's screen as adjustSize() would: a window
            // squeezed by it would show what the program never shows.
            const QSize hint = topLevel->sizeHint();
            topLevel->resize(topLevel->hasHeightForWidth()
                                 ? QSize(hint.width(), topLevel->heightForWidth(hint.width()))
                                 : hint);
        }
        topLevel->show();
    }
    if (QLayout *layout = topLevel->layout()) {
        layout->activate();
    }
    settle();
    const QString name = scaled(pictureName, topLevel);
    expectLaidOut(topLevel, name);

    const bool ownPalette = topLevel->testAttribute(Qt::WA_SetPalette);
    const QPalette previous = topLevel->palette();
    Screenshots shots;
    shots.light = paint(topLevel, AppearancePalettes::light());
    expectReadable(shots.light, topLevel, name + QStringLiteral("-light"));
    shots.dark = paint(topLevel, AppearancePalettes::dark());
    expectReadable(shots.dark, topLevel, name + QStringLiteral("-dark"));
    topLevel->setPalette(ownPalette ? previous : QPalette());
    // What the picture shows is read on Linux: no word of another platform, no Mac glyph.
    expectLinuxWords(topLevel, name);
    if (!wasVisible) {
        topLevel->hide();
        topLevel->setAttribute(Qt::WA_DontShowOnScreen, false);
    }

    QDir().mkpath(screenshotFolder());
    shots.light.save(QDir(screenshotFolder()).filePath(name + QStringLiteral("-light.png")));
    shots.dark.save(QDir(screenshotFolder()).filePath(name + QStringLiteral("-dark.png")));
    return shots;
}

} // namespace ostrel::test
