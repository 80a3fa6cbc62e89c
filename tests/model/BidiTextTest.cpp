/*
 * Checks that BidiText::isolated wraps a text in an isolate and pop mark only when the text could
 * change the reading direction of what surrounds it. It also checks that StorageError and
 * windowLabel apply the same rule to outside names inside their own sentences. Each table case
 * runs under SCOPED_TRACE, so a failure names its case.
 */
#include "model/BidiText.h"
#include "model/StorageError.h"
#include "model/WindowLabel.h"

#include <gtest/gtest.h>

using namespace ostrel;

namespace {

// These are the marks the expected strings put before and after an isolated text; building them
// once makes every expectation compare against the same pair.
const QString isolate = QString(QChar(0x2068));
const QString pop = QString(QChar(0x2069));

} // namespace

// Only a text that can change the direction of what surrounds it is isolated; every other one
// reads the same either way and stays exactly as it was.
TEST(BidiTextTest, IsolatesOnlyWhatCanTurnTheTextAroundIt)
{
    // Each case gives a name for the trace, the input, and whether the result should be the input
    // wrapped or the input unchanged.
    const struct {
        const char *what;
        QString text;
        bool isolated;
    } cases[] = {
        {"plain", QStringLiteral("Work"), false},
        {"accents and emoji", QStringLiteral("Büro ✓ 😀"), false},
        {"digits and punctuation", QStringLiteral("2 × (3)"), false},
        {"empty", QString(), false},
        {"right-to-left override", QStringLiteral("\u202Eevil"), true},
        {"left-to-right embedding", QStringLiteral("a\u202Ab"), true},
        {"an unmatched isolate", QStringLiteral("a\u2067b"), true},
        {"a lone pop", QStringLiteral("a\u2069b"), true},
        {"Hebrew", QStringLiteral("עבודה 2"), true},
        {"Arabic", QStringLiteral("مكتب"), true},
        {"Arabic-Indic digits", QStringLiteral("٣"), true},
        {"right-to-left mark", QStringLiteral("a\u200Fb"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The expected value is built from the table: isolate + text + pop when isolated is true,
        // otherwise the exact input, so "Work" must come back with no marks at all.
        EXPECT_EQ(BidiText::isolated(c.text), c.isolated ? isolate + c.text + pop : c.text);
    }
}

// Names from outside within the program's own sentences.
TEST(BidiTextTest, NamesInSentencesAreIsolated)
{
    const QString evil = QStringLiteral("\u202Eevil");
    EXPECT_EQ(StorageError::duplicateName(evil).errorDescription(),
              QStringLiteral("A layout named “") + isolate + evil + pop
                  + QStringLiteral("” already exists."));
    EXPECT_EQ(StorageError::duplicateName("Work").errorDescription(),
              QStringLiteral("A layout named “Work” already exists."));
    // windowLabel joins name and host with an em dash and wraps only the part that needs it,
    // whether that is the name or the host.
    EXPECT_EQ(windowLabel(evil, QStringLiteral("example.org")),
              isolate + evil + pop + QStringLiteral(" — example.org"));
    EXPECT_EQ(windowLabel(QStringLiteral("Firefox"), QStringLiteral("\u202Emoc.elpmaxe")),
              QStringLiteral("Firefox — ") + isolate + QStringLiteral("\u202Emoc.elpmaxe") + pop);
    // With no host the label is the bare name, expected without marks even though it holds an
    // override.
    EXPECT_EQ(windowLabel(evil, std::nullopt), evil);
}
