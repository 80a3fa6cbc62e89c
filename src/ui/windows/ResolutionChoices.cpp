/*
 * Holds one user's decisions for a resolution request: a chosen window id per saved entry, or a
 * skip mark, plus an error message that every edit clears. select and setSkipped keep an entry out
 * of the other set, so no entry is both chosen and skipped. Conflicts, completeness and the final
 * answer are worked out each time against the request passed in, and stored decisions for entries
 * not in that request are ignored by everything except statusText's count. Static helpers format
 * the header and candidate texts.
 */
#include "ui/windows/ResolutionChoices.h"

#include "model/BidiText.h"
#include "ui/windows/CandidateDescription.h"

#include <QStringList>

namespace ostrel {

void ResolutionChoices::reset()
{
    selections.clear();
    skipped.clear();
    errorMessage.reset();
}

// Skipped and undecided entries both give nullopt.
std::optional<QUuid> ResolutionChoices::selection(const QUuid &entryID) const
{
    if (const auto it = selections.constFind(entryID); it != selections.cend()) {
        return *it;
    }
    return std::nullopt;
}

void ResolutionChoices::select(const QUuid &entryID, std::optional<QUuid> windowID)
{
    if (windowID) {
        selections.insert(entryID, *windowID);
        skipped.remove(entryID);
    } else {
        // Clearing a choice does not skip the entry; it becomes undecided again.
        selections.remove(entryID);
    }
    errorMessage.reset();
}

void ResolutionChoices::setSkipped(const QUuid &entryID, bool skip)
{
    if (skip) {
        skipped.insert(entryID);
        selections.remove(entryID);
    } else {
        skipped.remove(entryID);
    }
    errorMessage.reset();
}

// Groups entries by the window they chose: if E1 and E2 both picked window W, both are
// conflicting, while E3 alone on window V is not.
QSet<QUuid> ResolutionChoices::conflictingEntryIDs(const ResolutionRequest &request) const
{
    QHash<QUuid, QList<QUuid>> entriesByWindow;
    for (const AmbiguousEntry &entry : request.ambiguous) {
        if (const auto chosen = selection(entry.entryID)) {
            entriesByWindow[*chosen].append(entry.entryID);
        }
    }
    QSet<QUuid> conflicting;
    for (const QList<QUuid> &entries : std::as_const(entriesByWindow)) {
        if (entries.size() > 1) {
            conflicting.unite(QSet<QUuid>(entries.cbegin(), entries.cend()));
        }
    }
    return conflicting;
}

// An empty request counts as complete.
bool ResolutionChoices::isComplete(const ResolutionRequest &request) const
{
    for (const AmbiguousEntry &entry : request.ambiguous) {
        if (!selections.contains(entry.entryID) && !skipped.contains(entry.entryID)) {
            return false;
        }
    }
    return true;
}

bool ResolutionChoices::canApply(const ResolutionRequest &request,
                                 std::optional<OperationKind> busy) const
{
    // Apply needs no busy operation, no window chosen twice and a decision for every entry.
    return !busy && conflictingEntryIDs(request).isEmpty() && isComplete(request);
}

QString ResolutionChoices::statusText(const ResolutionRequest &request) const
{
    // The first count is every stored selection, so "2 of 3 chosen · 1 skipped" can carry
    // selections made for entries outside this request.
    QStringList parts{
        QStringLiteral("%1 of %2 chosen").arg(selections.size()).arg(request.ambiguous.size())};
    if (!skipped.isEmpty()) {
        parts.append(QStringLiteral("%1 skipped").arg(skipped.size()));
    }
    if (!conflictingEntryIDs(request).isEmpty()) {
        parts.append(QStringLiteral("duplicate choice"));
    }
    return parts.join(QStringLiteral(" · "));
}

std::variant<ResolutionAnswer, QString>
ResolutionChoices::answer(const ResolutionRequest &request) const
{
    // A conflict is reported before incompleteness, so its message wins when both hold.
    if (!conflictingEntryIDs(request).isEmpty()) {
        return QStringLiteral("Choose a different window for each saved window.");
    }
    ResolutionAnswer answer;
    answer.skipped = skipped;
    for (const AmbiguousEntry &entry : request.ambiguous) {
        if (skipped.contains(entry.entryID)) {
            continue;
        }
        const std::optional<QUuid> chosen = selection(entry.entryID);
        const WindowReference *candidate = nullptr;
        if (chosen) {
            // A choice must match one of this entry's candidates; an id that names no candidate
            // counts as no choice.
            for (const WindowReference &reference : entry.candidates) {
                if (reference.id == *chosen) {
                    candidate = &reference;
                    break;
                }
            }
        }
        if (!candidate) {
            return QStringLiteral("Choose a window or skip every saved window.");
        }
        // The request's own reference: the model revalidates it in the second pass.
        answer.choices.insert(entry.entryID, *candidate);
    }
    return answer;
}

QString ResolutionChoices::headerDetail(const std::optional<ResolutionRequest> &request)
{
    if (!request) {
        return QStringLiteral("Restore needs a decision.");
    }
    const qsizetype count = request->ambiguous.size();
    // One pass of substitution: a name holding "%2" stays as it is.
    return QStringLiteral("“%1” · %2 %3 a decision.")
        .arg(BidiText::isolated(request->layoutName), QString::number(count),
             count == 1 ? QStringLiteral("saved window needs")
                        : QStringLiteral("saved windows need"));
}

QString ResolutionChoices::candidatesDetail(qsizetype count)
{
    // Chained args fill %1 and then %2; 3 gives "3 possible windows", 1 gives "1 possible window".
    return QStringLiteral("%1 possible %2")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("window") : QStringLiteral("windows"));
}

QString ResolutionChoices::candidateText(const NumberedCandidate &candidate,
                                         const QList<CurrentDisplay> &displays)
{
    // For example "2. Label — description", with the candidate's number first.
    return QStringLiteral("%1. %2 — %3")
        .arg(QString::number(candidate.number), candidate.reference.safeLabel(),
             candidateDescription(candidate.reference, displays));
}

} // namespace ostrel
