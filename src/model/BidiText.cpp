/*
 * Wraps an outside text in direction isolates only when one of its code points is right-to-left,
 * an Arabic number or an explicit direction control. The scan stops at the first such code point.
 */
#include "model/BidiText.h"

namespace ostrel::BidiText {

namespace {

// True for strong right-to-left classes, Arabic numbers, and every embedding, override and isolate
// mark, including their pops.
bool changesDirection(char32_t codePoint)
{
    switch (QChar::direction(codePoint)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

} // namespace

QString isolated(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i].unicode();
        // A valid surrogate pair is joined into one code point and its low half skipped; a lone
        // surrogate is classed as it stands.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (changesDirection(codePoint)) {
            // The first hit is enough: the whole text is wrapped once, not each right-to-left run.
            return QChar(0x2068) + text + QChar(0x2069);
        }
    }
    return text;
}

} // namespace ostrel::BidiText
