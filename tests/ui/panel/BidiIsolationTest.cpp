// A layout name holding U+202E RIGHT-TO-LEFT OVERRIDE turned the text around it in every
// sentence it was placed in: in "Delete “<name>”? Your windows stay open." everything after the
// name was drawn mirrored. Laid out as a label lays it out, the program's own words after a name
// read left to right again, wherever the name is.

#include "UiTest.h"

#include "model/StorageError.h"
#include "model/WindowLabel.h"
#include "ui/panel/PanelTexts.h"

#include <QFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

// Whether the text from `from` to its end is drawn left to right, each position to the right of
// the one before, after the text before `from`.
bool readsLeftToRightFrom(const QString &text, qsizetype from)
{
    QTextLayout layout(text, QFont());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    qreal previous = line.cursorToX(int(from));
    for (qsizetype position = from + 1; position <= text.size(); ++position) {
        const qreal x = line.cursorToX(int(position));
        if (x <= previous) {
            return false;
        }
        previous = x;
    }
    return true;
}

TEST(BidiIsolationTest, TheProgramsWordsAfterANameReadLeftToRight)
{
    test::ensureUiApplication();
    const QString evil = QStringLiteral("\u202Eevil");
    RestoreProgress progress;
    progress.layoutName = evil;
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"restore progress", PanelTexts::progressTitle(progress, std::nullopt)},
        {"delete confirmation", PanelTexts::deleteConfirmationMessage(evil)},
        {"delete failure", PanelTexts::deleteFailureTitle(evil)},
        {"duplicate name", StorageError::duplicateName(evil).errorDescription()},
        {"window label", windowLabel(evil, QStringLiteral("example.org"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype nameEnd = c.text.indexOf(QStringLiteral("evil")) + 4;
        ASSERT_GE(nameEnd, 4) << c.text.toStdString();
        // Past the name and whatever closes it.
        const qsizetype after =
            c.text.indexOf(QRegularExpression(QStringLiteral("[^\u2069]")), nameEnd);
        ASSERT_GT(after, 0);
        EXPECT_TRUE(readsLeftToRightFrom(c.text, after)) << c.text.toStdString();
    }
}

} // namespace
} // namespace ostrel
