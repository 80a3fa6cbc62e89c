/*
 * Turns a requested layout name into its stored form. Characters are counted as grapheme clusters
 * with QTextBoundaryFinder. The name is trimmed and refused if it holds a NUL. It is then cut to
 * its first longestCharacters clusters, and each cluster is cut to at most
 * longestCharacterCodePoints code points. A surrogate pair counts as one code point and is never
 * split.
 */
#include "storage/LayoutName.h"

#include <QTextBoundaryFinder>

namespace ostrel::LayoutName {

namespace {

// Where the given number of user-perceived characters ends, or -1 when the text is shorter.
qsizetype endOfCharacters(const QString &text, int characters)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int count = 0; count < characters; ++count) {
        // toNextBoundary() returns -1 at the end of the text, so a text shorter than the limit
        // reports -1 and is kept whole.
        if (finder.toNextBoundary() < 0) {
            return -1;
        }
    }
    return finder.position();
}

// The text with each user-perceived character cut to its first `codePoints` code points.
QString withShortCharacters(const QString &text, int codePoints)
{
    QString result;
    result.reserve(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QStringView character = QStringView(text).mid(start, end - start);
        qsizetype kept = 0;
        for (int count = 0; count < codePoints && kept < character.size(); ++count) {
            // An unpaired surrogate counts as one code point by itself.
            const bool pair = character[kept].isHighSurrogate() && kept + 1 < character.size()
                && character[kept + 1].isLowSurrogate();
            kept += pair ? 2 : 1;
        }
        result += character.left(kept);
        start = end;
    }
    return result;
}

} // namespace

std::optional<QString> normalized(const QString &requested)
{
    QString name = requested.trimmed();
    if (name.contains(QChar(0))) {
        return std::nullopt;
    }
    const qsizetype end = endOfCharacters(name, longestCharacters);
    // When end equals the size, the text is exactly the limit and nothing is cut.
    if (end >= 0 && end < name.size()) {
        name.truncate(end);
    }
    name = withShortCharacters(name, longestCharacterCodePoints);
    // A name of only spaces, such as "   ", trims to "" and gives none.
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

} // namespace ostrel::LayoutName
