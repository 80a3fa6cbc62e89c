/*
 * Answers questions about other applications' windows and moves them, running each reading or
 * writing call as one operation of `executor_`; the public coroutines only hand over their
 * arguments and await. Revalidation stops at the first failing check: trust, owner shown, role and
 * subrole, not minimized, usable frame, not full screen, on the active desktop. A window with a
 * number is found on the active desktop in the window-server list, one without by pairing frames
 * through VisibilityScan. Applications and that list are read into a DesktopView, kept while the
 * window server's revision holds. Moves run through a MoveBatch that is started, resumed at a gate
 * and collected.
 */
#include "platform/WindowService.h"

#include "model/CaptureError.h"
#include "platform/AX.h"
#include "platform/DisplayGeometry.h"
#include "system/AXAttribute.h"

namespace ostrel {

WindowService::WindowService(const SystemBackend &system, QSet<QString> browserBundleIDs)
    : system_(system)
    , browserBundleIDs_(std::move(browserBundleIDs))
{
}

QCoro::Task<ScanOutput> WindowService::scan(QList<CurrentDisplay> displays,
                                            QSet<QString> exclusions, Cancellation cancellation,
                                            std::optional<Clock::TimePoint> deadline,
                                            bool includeHostnames)
{
    // The arguments are moved into the lambda, which the actor runs later; only `this` is
    // borrowed.
    return executor_.run([this, displays = std::move(displays), exclusions = std::move(exclusions),
                          cancellation = std::move(cancellation), deadline, includeHostnames] {
        return scanNow(displays, exclusions, cancellation, deadline, includeHostnames);
    });
}

QCoro::Task<CapturePreview> WindowService::capture(QList<CurrentDisplay> displays,
                                                   QSet<QString> exclusions,
                                                   Cancellation cancellation)
{
    return executor_.run([this, displays = std::move(displays), exclusions = std::move(exclusions),
                          cancellation = std::move(cancellation)] {
        return captureNow(displays, exclusions, cancellation);
    });
}

QCoro::Task<std::optional<WindowReference>>
WindowService::revalidate(WindowReference reference, QList<CurrentDisplay> displays)
{
    return executor_.run([this, reference = std::move(reference), displays = std::move(displays)] {
        return revalidateNow(reference, displays);
    });
}

QCoro::Task<std::optional<RectD>> WindowService::readFrame(WindowReference reference)
{
    return executor_.run(
        [this, reference = std::move(reference)] { return readFrameNow(reference); });
}

QCoro::Task<bool> WindowService::isOnActiveDesktop(WindowReference reference)
{
    return executor_.run(
        [this, reference = std::move(reference)] { return isOnActiveDesktopNow(reference); });
}

QCoro::Task<FrameApplyResult> WindowService::setFrame(RectD frame, WindowReference reference,
                                                      Cancellation cancellation,
                                                      WriteGate writeGate)
{
    const bool hasGate = bool(writeGate);
    std::shared_ptr<MoveBatch> batch = beginMoves(std::move(cancellation));
    if (!hasGate) {
        // Nothing to wait for elsewhere: the whole write is one operation of the actor.
        QCoro::Task<void> whole = executor_.run([batch, frame, reference] {
            // Index 0, because this batch holds only this one window; `false` sends the write
            // without stopping at a gate.
            batch->start(0, {frame, reference, std::nullopt}, false);
            // Keeps collecting until this window's answer is done, or until the batch has nothing
            // left on its way.
            while (batch->collect(true).done.isEmpty() && batch->onTheirWay()) {
            }
        });
        co_await whole;
        co_return batch->result(0);
    }
    QCoro::Task<MoveBatch::Turn> first = executor_.run([batch, frame, reference] {
        // `true` holds the write at the gate; the turn returned tells the loop below whether it
        // waits there.
        batch->start(0, {frame, reference, std::nullopt}, true);
        return batch->collect(false);
    });
    MoveBatch::Turn turn = co_await first;
    // Each turn lists finished indexes in `done` and writes held at the gate in `atGate`; the loop
    // ends once index 0 is done.
    while (turn.done.isEmpty()) {
        if (!turn.atGate.isEmpty()) {
            // The gate runs here, on the awaiting (main) thread; the actor is free meanwhile.
            QCoro::Task<bool> gate = writeGate();
            const bool open = co_await gate;
            // The gate's answer goes back to the actor, which resumes index 0 with it and returns
            // the next turn.
            QCoro::Task<MoveBatch::Turn> next = resumeMove(batch, 0, open);
            turn = co_await next;
        } else {
            // With nothing at the gate and nothing done, this waits on the actor for answers to
            // come in.
            QCoro::Task<MoveBatch::Turn> next = collectMoves(batch, true);
            turn = co_await next;
        }
    }
    co_return batch->result(0);
}

QCoro::Task<void> WindowService::batch(std::function<void(Job &)> work)
{
    return executor_.run([this, work = std::move(work)] {
        // `work` gets a Job built on this service, and all of its steps run within this one
        // operation of the actor.
        Job job(*this);
        work(job);
    });
}

QCoro::Task<QList<std::optional<WindowReference>>>
WindowService::revalidateEach(QList<WindowReference> references, QList<CurrentDisplay> displays)
{
    return executor_.run(
        [this, references = std::move(references), displays = std::move(displays)] {
            return revalidateEachNow(references, displays);
        });
}

QList<std::optional<WindowReference>>
WindowService::revalidateEachNow(const QList<WindowReference> &references,
                                 const QList<CurrentDisplay> &displays)
{
    // Nothing moves between these checks, so the applications and the window-server list are
    // read once for all of them: read per window, they made the checks cost in proportion to
    // the square of the windows open.
    QList<std::optional<WindowReference>> fresh;
    // With no references, neither the applications nor the window-server list is read at all.
    if (references.isEmpty()) {
        return fresh;
    }
    const DesktopView view = desktopView();
    for (const WindowReference &reference : references) {
        fresh.append(revalidateIn(reference, displays, &view));
    }
    return fresh;
}

QList<std::optional<RectD>> WindowService::readFramesNow(const QList<WindowReference> &references,
                                                         const Cancellation &cancellation)
{
    QList<std::optional<RectD>> frames;
    for (const WindowReference &reference : references) {
        // Stops at cancellation, so the result may hold fewer frames than there are references;
        // entry k is always the frame of reference k.
        if (cancellation && cancellation->isCancelled()) {
            break;
        }
        frames.append(readFrameNow(reference));
    }
    return frames;
}

QCoro::Task<void> WindowService::moveEach(qsizetype count, Cancellation cancellation,
                                          MoveSteps steps)
{
    return executor_.run(
        [this, count, cancellation = std::move(cancellation), steps = std::move(steps)] {
            Job job(*this);
            moveEachNow(job, count, cancellation, steps);
        });
}

void WindowService::moveEachNow(Job &job, qsizetype count, const Cancellation &cancellation,
                                const MoveSteps &steps)
{
    const std::shared_ptr<MoveBatch> batch = beginMoves(cancellation);
    // Passes each finished index and its result to `steps.answered`, in the order the turn lists
    // them.
    const auto hand = [&](const MoveBatch::Turn &turn) {
        for (const qsizetype done : turn.done) {
            steps.answered(done, batch->result(done));
        }
    };
    // Each window's write goes out right after its own checks and reads; answers that have come
    // in by then (a backend that answers at once, a write refused before it went out) are
    // handed over before the next window's checks.
    for (qsizetype i = 0; i < count; ++i) {
        const MoveDecision decision = steps.prepare(job, i);
        // A stop ends the loop before any later window is prepared; a skip falls through and
        // starts no write.
        if (decision.kind == MoveDecision::Kind::stop) {
            break;
        }
        if (decision.kind == MoveDecision::Kind::write) {
            batch->start(i, decision.write, false);
            hand(batch->take());
        }
    }
    // After the last window, or after a stop, writes already sent are still waited for and handed
    // over before the operation ends.
    while (batch->onTheirWay()) {
        hand(batch->collect(true));
    }
}

std::shared_ptr<MoveBatch> WindowService::beginMoves(Cancellation cancellation)
{
    // Each call gets a fresh batch, which carries the cancellation and the frame-write timeout for
    // every write it starts.
    return std::make_shared<MoveBatch>(system_, std::move(cancellation), frameWriteTimeout_);
}

QCoro::Task<MoveBatch::Turn> WindowService::startMove(std::shared_ptr<MoveBatch> batch,
                                                      qsizetype index,
                                                      std::function<MoveDecision(Job &)> prepare)
{
    return executor_.run([this, batch = std::move(batch), index, prepare = std::move(prepare)] {
        Job job(*this);
        // The checks in `prepare` and the start of the write run in the same operation; a skip or
        // a stop starts nothing and only collects.
        const MoveDecision decision = prepare(job);
        if (decision.kind == MoveDecision::Kind::write) {
            batch->start(index, decision.write, true);
        }
        return batch->collect(false);
    });
}

QCoro::Task<MoveBatch::Turn> WindowService::resumeMove(std::shared_ptr<MoveBatch> batch,
                                                       qsizetype index, bool gateOpen)
{
    return executor_.run([batch = std::move(batch), index, gateOpen] {
        batch->resume(index, gateOpen);
        return batch->collect(false);
    });
}

QCoro::Task<MoveBatch::Turn> WindowService::collectMoves(std::shared_ptr<MoveBatch> batch,
                                                         bool wait)
{
    return executor_.run([batch = std::move(batch), wait] { return batch->collect(wait); });
}

QCoro::Task<bool> WindowService::isStillPresent(WindowReference reference)
{
    return executor_.run(
        [this, reference = std::move(reference)] { return isStillPresentNow(reference); });
}

bool WindowService::isStillPresentNow(const WindowReference &reference)
{
    // Without accessibility trust the window counts as gone.
    if (!system_.trust->isProcessTrusted()) {
        return false;
    }
    const std::optional<RunningApplication> application =
        system_.applications->application(reference.pid);
    if (!application || application->isTerminated) {
        return false;
    }
    // Puts a time limit on the one role read below; a read that fails counts as not present.
    system_.elements->setMessagingTimeout(reference.element, presenceTimeout);
    const std::optional<QString> role =
        AX::string(*system_.elements, reference.element, AXAttribute::role);
    // Present only when the role can be read and equals the role recorded for the reference.
    return role && *role == reference.role;
}

QList<CGWindowEntry> WindowService::activeDesktopWindows()
{
    return CGWindowEntry::activeDesktopWindows(*system_.windowServer,
                                               system_.applications->ownProcessIdentifier());
}

std::optional<QString> WindowService::hostname(AXElement window, const QString &bundleID,
                                               Clock::TimePoint deadline,
                                               const Cancellation &cancellation)
{
    return BrowserHostname::read(*system_.elements, *system_.clock, window, bundleID,
                                 browserBundleIDs_, deadline, cancellation);
}

namespace {

bool isShown(const std::optional<RunningApplication> &application)
{
    return application && !application->isTerminated && !application->isHidden;
}

} // namespace

std::optional<WindowReference> WindowService::revalidateNow(const WindowReference &reference,
                                                            const QList<CurrentDisplay> &displays)
{
    // An undo revalidates each window right before its move. Read afresh each time, the
    // applications and the window-server list made its checks cost in proportion to the square
    // of the windows open, while the moves before change nothing of them but where windows
    // stand: a known window number is answered from the kept list. A window without one is paired
    // with the list's rows by where it stands, which only a fresh read tells after those moves.
    return revalidateIn(reference, displays, reference.windowID ? currentView() : nullptr);
}

std::optional<RunningApplication> WindowService::applicationIn(qint32 pid, const DesktopView *view)
{
    // With no view, the system is asked about this one process now.
    if (!view) {
        return system_.applications->application(pid);
    }
    // With a view, a pid missing from its applications counts as no application, even if that
    // process has started since the view was read.
    const auto found = std::find_if(view->applications.begin(), view->applications.end(),
                                    [pid](const RunningApplication &a) { return a.pid == pid; });
    if (found == view->applications.end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<WindowReference> WindowService::revalidateIn(const WindowReference &reference,
                                                           const QList<CurrentDisplay> &displays,
                                                           const DesktopView *view)
{
    if (!system_.trust->isProcessTrusted()) {
        return std::nullopt;
    }
    const std::optional<RunningApplication> application = applicationIn(reference.pid, view);
    // Rejects an application that is hidden or has quit, and a pid now held by an application with
    // a different bundle identifier.
    if (!isShown(application) || application->bundleIdentifier != reference.bundleID) {
        return std::nullopt;
    }
    AccessibilityElements &elements = *system_.elements;
    const AXElement element = reference.element;
    elements.setMessagingTimeout(element, revalidationTimeout);
    // The role and the subrole must both read back as they were recorded.
    if (AX::string(elements, element, AXAttribute::role) != reference.role
        || AX::string(elements, element, AXAttribute::subrole) != reference.subrole) {
        return std::nullopt;
    }
    // Only a definite `true` rejects the window; an unreadable minimized state lets it through.
    if (AX::boolean(elements, element, AXAttribute::minimized) == true) {
        return std::nullopt;
    }
    const std::optional<RectD> frame = AX::frame(elements, element);
    if (!frame || !frame->isUsableFrame() || isFullscreenWindow(element, *frame, displays)) {
        return std::nullopt;
    }
    // Passes the frame just read, so a window without a number is paired by where it stands now.
    if (!isVisibleOnActiveDesktopIn(reference, *frame, view)) {
        return std::nullopt;
    }
    std::optional<QString> host;
    // Browsers get a host-name read with its own deadline and no cancellation; other applications
    // get none.
    if (browserBundleIDs_.contains(reference.bundleID)) {
        host = hostname(element, reference.bundleID,
                        system_.clock->now() + seconds(revalidationHostnameDuration), nullptr);
    }
    // The reference comes back carrying the fresh frame and the host name read above.
    return reference.revalidated(*frame, host);
}

WindowService::DesktopView WindowService::desktopView()
{
    return DesktopView{system_.applications->runningApplications(), activeDesktopWindows()};
}

bool WindowService::isVisibleOnActiveDesktopIn(const WindowReference &reference, const RectD &frame,
                                               const DesktopView *view)
{
    const std::optional<RunningApplication> owner = applicationIn(reference.pid, view);
    if (!isShown(owner)) {
        return false;
    }
    // Without a view, the list is read now for this call alone.
    const QList<CGWindowEntry> rows = view ? view->rows : activeDesktopWindows();
    if (reference.windowID) {
        // A known window number answers from the window-server list alone.
        return std::any_of(rows.begin(), rows.end(), [&reference](const CGWindowEntry &row) {
            return row.pid == reference.pid && row.windowID == *reference.windowID;
        });
    }

    AccessibilityElements &elements = *system_.elements;
    Clock &clock = *system_.clock;
    // The application's window list is read under its own timeout; if it cannot be read, the
    // window counts as not visible.
    const AXElement application = elements.applicationElement(reference.pid);
    elements.setMessagingTimeout(application, visibilityApplicationTimeout);
    const AX::WindowListRead list = AX::windowList(elements, application);
    if (list.error) {
        return false;
    }
    // One deadline covers both reading the siblings here and the pairing below.
    const Clock::TimePoint deadline = clock.now() + seconds(visibilityDuration);
    QHash<AXWindowIdentity, RectD> frames;
    for (AXElement window : list.windows) {
        if (clock.now() >= deadline) {
            return false;
        }
        elements.setMessagingTimeout(window, visibilityWindowTimeout);
        // Every sibling must be readable: a window that cannot be told apart could be the one
        // the window server shows.
        const std::optional<QString> role = AX::string(elements, window, AXAttribute::role);
        if (!role) {
            return false;
        }
        // Elements whose role is not a window are left out of the pairing.
        if (*role != QString(AXRoleValue::window)) {
            continue;
        }
        // Minimized siblings are also left out of the pairing.
        if (AX::boolean(elements, window, AXAttribute::minimized) == true) {
            continue;
        }
        // The reference's own frame is the one the caller passed, not read again, so callers pair
        // by the frame they have just read.
        const std::optional<RectD> windowFrame =
            window == reference.element ? std::optional<RectD>(frame) : AX::frame(elements, window);
        if (!windowFrame || !windowFrame->isUsableFrame()) {
            return false;
        }
        frames.insert(AXWindowIdentity{reference.pid, window}, *windowFrame);
    }
    // Only this application's rows are kept, because only this pid's frames are paired against
    // them.
    QList<CGWindowEntry> ownRows;
    for (const CGWindowEntry &row : rows) {
        if (row.pid == reference.pid) {
            ownRows.append(row);
        }
    }
    try {
        const VisibilityScan scan = VisibilityScan::pair(frames, ownRows, deadline, clock);
        // Visible only when the reference's own window got evidence, that is, when it sat in a
        // group that paired completely. A window in an ambiguous group, or with no row, counts as
        // not visible.
        return !scan.evidence.isEmpty() && scan.evidence.contains(reference.identity());
    } catch (const CaptureError &) {
        // Pairing past the deadline throws the timed-out error, which here means not visible.
        return false;
    }
}

bool WindowService::isFullscreenWindow(AXElement window, const RectD &frame,
                                       const QList<CurrentDisplay> &displays)
{
    // The window's own full-screen attribute decides when it can be read; only if it cannot is the
    // frame compared with the displays.
    if (const std::optional<bool> fullScreen =
            AX::boolean(*system_.elements, window, AXAttribute::fullScreen)) {
        return *fullScreen;
    }
    return DisplayGeometry::isFullscreen(frame, displays);
}

std::optional<RectD> WindowService::readFrameNow(const WindowReference &reference)
{
    system_.elements->setMessagingTimeout(reference.element, revalidationTimeout);
    const std::optional<RectD> frame = AX::frame(*system_.elements, reference.element);
    // A frame that fails isUsableFrame is reported the same way as a failed read.
    if (!frame || !frame->isUsableFrame()) {
        return std::nullopt;
    }
    return frame;
}

bool WindowService::isOnActiveDesktopNow(const WindowReference &reference)
{
    // A known window number is answered from the list alone, which where windows stand does not
    // change.
    return isOnActiveDesktopIn(reference, reference.windowID ? currentView() : nullptr);
}

QList<WindowStanding> WindowService::settleNow(const QList<WindowReference> &moved)
{
    QList<WindowStanding> standings;
    if (moved.isEmpty()) {
        return standings;
    }
    QList<AXElement> elements;
    for (const WindowReference &reference : moved) {
        elements.append(reference.element);
    }
    // Waits for the moved elements to go quiet, bounded by `settleQuiet_` and `settleLimit_`,
    // before anything is read.
    system_.elements->awaitQuiet(elements, settleQuiet_, settleLimit_);
    // Read afresh, once for all of them: a window sent to another desktop meanwhile has left the
    // window-server list, which a view kept from the moves would still show it in.
    const DesktopView view = desktopView();
    for (const WindowReference &reference : moved) {
        standings.append(standingIn(reference, view));
    }
    return standings;
}

WindowStanding WindowService::standingIn(const WindowReference &reference, const DesktopView &view)
{
    AccessibilityElements &elements = *system_.elements;
    elements.setMessagingTimeout(reference.element, revalidationTimeout);
    const AXFrameReadResult read = elements.copyFrame(reference.element);
    // Checked first, so a destroyed element is reported as gone rather than as a window without a
    // frame.
    if (read.error == AXError::invalidUIElement) {
        return {WindowStanding::Kind::gone, std::nullopt};
    }
    // Minimized is reported even when the frame read fine.
    if (AX::boolean(elements, reference.element, AXAttribute::minimized) == true) {
        return {WindowStanding::Kind::minimized, std::nullopt};
    }
    // The element is still valid, but its position could not be read usefully, so it stands as a
    // frame with none given.
    if (!read.frame || !read.frame->isUsableFrame()) {
        return {WindowStanding::Kind::frame, std::nullopt};
    }
    // Pairing uses the fresh frame and the view read after settling.
    if (!isVisibleOnActiveDesktopIn(reference, *read.frame, &view)) {
        return {WindowStanding::Kind::offDesktop, std::nullopt};
    }
    return {WindowStanding::Kind::frame, read.frame};
}

const WindowService::DesktopView *WindowService::currentView()
{
    // Without a revision there is no telling whether a kept view is stale, so the cache is dropped
    // and callers read live.
    const std::optional<quint64> revision = system_.windowServer->revision();
    if (!revision) {
        view_.reset();
        return nullptr;
    }
    // A changed revision rebuilds the view; an unchanged one reuses it, for example across the
    // moves of an undo.
    if (!view_ || viewRevision_ != *revision) {
        view_ = desktopView();
        viewRevision_ = *revision;
    }
    // Points into `view_`, so it holds only until the next call here rebuilds or drops the view.
    return &*view_;
}

bool WindowService::isOnActiveDesktopIn(const WindowReference &reference, const DesktopView *view)
{
    // A known window number answers from the window-server list alone, without the frame; only
    // a window without one is paired with the list's rows by where it stands now.
    if (reference.windowID) {
        // Passes the recorded frame, which the window-number path never reads.
        return isVisibleOnActiveDesktopIn(reference, reference.frame, view);
    }
    system_.elements->setMessagingTimeout(reference.element, activeDesktopTimeout);
    // Reads where the window stands now, and falls back to the recorded frame when that read
    // fails.
    const RectD frame = AX::frame(*system_.elements, reference.element).value_or(reference.frame);
    return isVisibleOnActiveDesktopIn(reference, frame, view);
}

} // namespace ostrel
