/*
 * Decides which of one application's accessibility windows the window server's list shows, judging
 * by frame alone. Each window is linked to every row whose frame lies within the tolerance. The
 * links are split into connected groups of windows and rows. A group counts only when it has as
 * many rows as windows and a matching gives every window its own row; any other group that has
 * rows sets `ambiguous`. Every loop checks the clock, and passing the deadline throws a timed-out
 * CaptureError out of `pair`.
 */
#include "platform/VisibilityScan.h"

#include "model/CaptureError.h"

#include <QSet>

#include <cmath>
#include <vector>

namespace ostrel {

namespace {

// Largest difference allowed in each of x, y, width and height: a row at x 100 matches a window at
// x 107.5 but not one at x 108.5.
constexpr double matchTolerance = 8.0;

bool matches(const RectD &row, const RectD &window)
{
    // Written so that a NaN on either side never matches.
    return std::fabs(row.x - window.x) <= matchTolerance
        && std::fabs(row.y - window.y) <= matchTolerance
        && std::fabs(row.width - window.width) <= matchTolerance
        && std::fabs(row.height - window.height) <= matchTolerance;
}

class Pairing {
public:
    Pairing(Clock &clock, Clock::TimePoint deadline)
        : clock_(clock)
        , deadline_(deadline)
    {
    }

    // Called inside each loop that grows with the number of windows and rows, so many overlapping
    // windows still end the scan at the deadline.
    void checkClock() const
    {
        if (clock_.now() >= deadline_) {
            throw CaptureError(CaptureError::Kind::timedOut);
        }
    }

    QList<QList<int>> candidates;
    // Maps a row index to the pair that holds it. Rows of different groups never overlap, so one
    // map serves every group.
    QHash<int, int> pairOfRow;

    // The augmenting-path step of bipartite matching: gives pair `p` a row, moving earlier
    // pairs to other rows where that frees one. Depth is bounded by the number of rows.
    bool assign(int p, QSet<int> &seen)
    {
        checkClock();
        for (int row : candidates[p]) {
            if (seen.contains(row)) {
                continue;
            }
            seen.insert(row);
            auto holder = pairOfRow.constFind(row);
            // A free row is taken at once. A held row is taken only when its holder can move to
            // another row not yet tried in this search.
            if (holder == pairOfRow.constEnd() || assign(holder.value(), seen)) {
                pairOfRow.insert(row, p);
                return true;
            }
        }
        return false;
    }

private:
    Clock &clock_;
    Clock::TimePoint deadline_;
};

} // namespace

VisibilityScan VisibilityScan::pair(const QHash<AXWindowIdentity, RectD> &frames,
                                    const QList<CGWindowEntry> &visible, Clock::TimePoint deadline,
                                    Clock &clock)
{
    Pairing pairing(clock, deadline);
    QList<std::pair<AXWindowIdentity, RectD>> pairs;
    for (auto it = frames.constBegin(); it != frames.constEnd(); ++it) {
        pairs.append({it.key(), it.value()});
    }
    const int n = int(pairs.size());

    // Which pairs could show on which row, and the reverse, so that growing a group costs
    // only the edges it has.
    QList<QList<int>> pairsOfRow(visible.size());
    pairing.candidates.resize(n);
    for (int i = 0; i < n; ++i) {
        pairing.checkClock();
        for (int j = 0; j < visible.size(); ++j) {
            if (matches(visible[j].frame, pairs[i].second)) {
                pairing.candidates[i].append(j);
                pairsOfRow[j].append(i);
            }
        }
    }

    VisibilityScan scan;
    std::vector<bool> placed(std::size_t(n), false);
    for (int i = 0; i < n; ++i) {
        if (placed[i]) {
            continue;
        }
        // A breadth-first walk from pair i, over its candidate rows and back over those rows'
        // other pairs, collects one connected group; `queue` ends up holding all of its pairs.
        QList<int> queue{i};
        QSet<int> groupPairs{i};
        QSet<int> groupRows;
        for (int q = 0; q < queue.size(); ++q) {
            pairing.checkClock();
            for (int row : pairing.candidates[queue[q]]) {
                if (groupRows.contains(row)) {
                    continue;
                }
                groupRows.insert(row);
                // pairsOfRow lists the pairs in index order.
                for (int other : pairsOfRow[row]) {
                    if (!groupPairs.contains(other)) {
                        groupPairs.insert(other);
                        queue.append(other);
                    }
                }
            }
        }
        for (int p : queue) {
            placed[p] = true;
        }
        // A window that matches no row gets no evidence and does not make the scan ambiguous.
        if (groupRows.isEmpty()) {
            continue;
        }
        // For example, two windows with the same frame and only one matching row: either of them
        // could be the one shown.
        if (queue.size() != groupRows.size()) {
            scan.ambiguous = true;
            continue;
        }
        bool complete = true;
        for (int p : queue) {
            QSet<int> seen;
            if (!pairing.assign(p, seen)) {
                complete = false;
                break;
            }
        }
        if (!complete) {
            scan.ambiguous = true;
            continue;
        }
        for (int p : queue) {
            VisibilityEvidence evidence;
            // Only a group of one window, and so of one row, names that row's window number. In a
            // larger group the matching shows that each window has some row, but not which one.
            if (queue.size() == 1) {
                evidence.windowID = visible[pairing.candidates[p].first()].windowID;
            }
            scan.evidence.insert(pairs[p].first, evidence);
        }
    }
    return scan;
}

} // namespace ostrel
