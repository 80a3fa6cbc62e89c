/*
 * A fixed-width window for one saved layout: it renames the layout, records its shortcut, links or
 * unlinks it to the displays, replaces or deletes it, and removes single windows from it. The
 * layout is whichever one the model's manageLayoutID names at the moment. Model signals and
 * finished operations only call nextRefresh_.schedule(), and refresh rebuilds the controls from
 * the model. Each operation runs as a QCoro task that holds a QPointer to the view and the
 * generation_ at its start. When it resumes, it drops its result if the view is gone or
 * didResetEditor has begun a new generation, so a reply about one layout never lands on the next.
 * isWorking_ keeps rename, replace and delete from overlapping.
 */
#include "ui/panel/LayoutDetailsView.h"

#include "ui/panel/NaturalHeight.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "app/EditCoordinator.h"
#include "app/ShortcutCoordinator.h"
#include "app/WindowPresenter.h"
#include "model/BidiText.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/CompactMessageSlot.h"
#include "ui/panel/LayoutWindowRow.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/ReadingOrder.h"
#include "ui/panel/RouteIntroduction.h"
#include "ui/panel/ShortcutRecorder.h"
#include "ui/panel/SymbolButton.h"
#include "ui/panel/WindowKeys.h"

#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace ostrel {

namespace {

// Used both for the fixed size and as the width at which NaturalHeight measures the content.
constexpr int windowWidth = 640;
// The upper limit handed to WindowPresenter::windowHeight together with the main screen's height,
// when a presenter can report one.
constexpr int windowHeightCap = 875;

// For example, counted(1, "window", "windows") gives "1 window", while counts of 0 or 3 take the
// plural form: "0 windows", "3 windows".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace

LayoutDetailsView::LayoutDetailsView(ViewEnvironment environment, QWidget *parent)
    : QWidget(parent)
    , environment_(std::move(environment))
    , model_(environment_.model)
{
    setObjectName(QStringLiteral("layout-details-window"));
    setAccessibleName(QStringLiteral("Layout Details"));
    const int height = WindowPresenter::windowHeight(
        windowHeightCap,
        environment_.presenter ? environment_.presenter->mainScreenHeight() : std::nullopt);
    // fitToContent never makes the window taller than this.
    heightCap_ = height;
    setFixedSize(windowWidth, height);

    // The controls must exist before connectControls wires them.
    form_.build(this, *environment_.shortcutRecordings, environment_.keyboardLayout);
    connectControls();

    if (model_) {
        AppModel *model = model_;
        connect(model, &AppModel::windowRequestsChanged, this, [this] {
            // The subject is brought up to date before the refresh is scheduled, so a new layout
            // starts from a reset editor.
            followManagedLayout();
            nextRefresh_.schedule();
        });
        for (auto signal :
             {&AppModel::savedDataChanged, &AppModel::sessionChanged, &AppModel::settingsChanged}) {
            connect(model, signal, this, [this] { nextRefresh_.schedule(); });
        }
    }
    NaturalHeight::follow(this, [this] { fitToContent(); });
    // The constructor begins on whatever layout is requested now, as showEvent does on every later
    // show.
    subject_ = model_ ? model_->windowRequests().manageLayoutID : std::nullopt;
    didResetEditor();
    // Run at once rather than scheduled, so the window has its content and height before it is
    // first shown.
    refresh();
}

LayoutDetailsView::~LayoutDetailsView() = default;

void LayoutDetailsView::registerContent(const ViewEnvironment &environment)
{
    if (!environment.presenter) {
        return;
    }
    // The environment is captured by value, so each window made later by the factory gets its own
    // copy.
    environment.presenter->setContentFactory(WindowID::layoutDetails, [environment]() -> QWidget * {
        return new LayoutDetailsView(environment);
    });
}

std::optional<Layout> LayoutDetailsView::layout() const
{
    if (!model_) {
        return std::nullopt;
    }
    // This reads the model on every call and not subject_: with no model, no requested id, or no
    // saved layout of that id, there is nothing to show.
    const std::optional<QUuid> managed = model_->windowRequests().manageLayoutID;
    if (!managed) {
        return std::nullopt;
    }
    return model_->savedData().layout(*managed);
}

QString LayoutDetailsView::name() const
{
    return form_.nameField->text();
}

bool LayoutDetailsView::canRename() const
{
    const std::optional<Layout> current = layout();
    if (!current) {
        return false;
    }
    const QString trimmed = name().trimmed();
    // For example, with the stored name "Work", the field " Work " trims to "Work" and cannot
    // rename; "Home" can, and a field of only spaces never can.
    return !trimmed.isEmpty() && trimmed != current->name;
}

QString LayoutDetailsView::introductionDetail(const Layout &layout)
{
    // For example, 3 entries on 2 displays give "3 windows · 2 displays".
    return counted(layout.entries.size(), QStringLiteral("window"), QStringLiteral("windows"))
        + QStringLiteral(" · ")
        + counted(layout.displays.size(), QStringLiteral("display"), QStringLiteral("displays"));
}

// --- Wiring ------------------------------------------------------------------------------------

void LayoutDetailsView::connectControls()
{
    // Return and the button both go through rename, which checks canRename and isWorking_ again
    // itself.
    connect(form_.nameField, &QLineEdit::returnPressed, this, &LayoutDetailsView::rename);
    // The field's own controls follow every keystroke at once.
    connect(form_.nameField, &QLineEdit::textChanged, this, [this] {
        refreshDuplicateWarning();
        refreshRenameButton();
    });
    connect(form_.renameButton, &QAbstractButton::clicked, this, &LayoutDetailsView::rename);
    // The recorder stays for the window's life and is updated in place, so its handler may
    // reach the model (and through it this view's refresh) without the recorder going away.
    form_.recorder->setOnChange(
        [this](std::optional<Shortcut> shortcut) { changeShortcut(shortcut); });
    connect(form_.linkButton, &QAbstractButton::clicked, this,
            &LayoutDetailsView::updateAutomation);
    connect(form_.openSettingsButton, &QAbstractButton::clicked, this, [this] {
        if (environment_.openSettings) {
            environment_.openSettings();
        }
    });
    connect(form_.replaceButton, &QAbstractButton::clicked, this,
            &LayoutDetailsView::confirmReplace);
    connect(form_.deleteButton, &QAbstractButton::clicked, this, &LayoutDetailsView::confirmDelete);
    // This closes the enclosing window, not only this widget.
    connect(form_.closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
    // Escape closes it as it closes every other window; while a shortcut is being recorded the
    // recorder takes Escape first and only ends the recording.
    WindowKeys::onEscape(this, [this] { window()->close(); });
}

// --- Following the model -------------------------------------------------------------------------

void LayoutDetailsView::followManagedLayout()
{
    const std::optional<QUuid> managed =
        model_ ? model_->windowRequests().manageLayoutID : std::nullopt;
    // A layout that goes away (deleted here or elsewhere) leaves the window about it.
    if (managed && managed != subject_) {
        // Only a newly requested, different layout resets the editor. A cleared request leaves
        // subject_ as it is, and the refresh then shows the unavailable section because layout()
        // reads the model directly.
        subject_ = managed;
        didResetEditor();
    }
}

void LayoutDetailsView::didResetEditor()
{
    // Every task started before this point now sees a stale generation and leaves the view alone.
    ++generation_;
    const std::optional<Layout> current = layout();
    // Recording the stored name here keeps refreshContent from setting the field a second time.
    lastStoredName_ = current ? std::optional<QString>(current->name) : std::nullopt;
    form_.nameField->setText(current ? current->name : QString());
    errorMessage_.reset();
    shortcutError_.reset();
    automationError_.reset();
    // Cleared here because the task that would otherwise clear it returns early once the
    // generation has changed.
    isWorking_ = false;
    closeOpenConfirmations();
    nextRefresh_.schedule();
}

void LayoutDetailsView::closeOpenConfirmations()
{
    // A question asked about the previous layout must not be answered for the next one.
    confirmingDelete_ = false;
    confirmingReplace_ = false;
    // Only visible message boxes that are direct children of the window are ended. Since
    // generation_ has already moved on, any answer that still arrives is dropped in
    // runConfirmation.
    const auto alerts = window()->findChildren<QMessageBox *>(Qt::FindDirectChildrenOnly);
    for (QMessageBox *alert : alerts) {
        if (alert->isVisible()) {
            alert->done(QMessageBox::Cancel);
        }
    }
}

bool LayoutDetailsView::pending(const MutationScope &scope) const
{
    // Without a model nothing counts as pending.
    return model_ && model_->savedData().pendingMutations.contains(scope);
}

void LayoutDetailsView::refresh()
{
    refreshContent();
    // The content is updated first, so the height is measured on what will actually show.
    fitToContent();
}

void LayoutDetailsView::fitToContent()
{
    // Twice: the first pass may change what the scroll area's content wraps to.
    for (int pass = 0; pass < 2; ++pass) {
        // The lower bound is never above the cap. For example, a cap of 600 with a minimum of 700
        // pins the height at 600.
        setFixedHeight(NaturalHeight::within(
            this, windowWidth, std::min(heightCap_, WindowPresenter::minimumWindowHeight),
            heightCap_));
    }
}

void LayoutDetailsView::refreshContent()
{
    const std::optional<Layout> current = layout();
    form_.content->setVisible(current.has_value());
    form_.unavailable->setVisible(!current.has_value());
    // Beyond this point a layout exists, which also means model_ is set, since layout() returns
    // nothing without a model.
    if (!current) {
        return;
    }
    const QUuid id = current->id;

    // The field follows a change of the stored name, not every reload of the layouts.
    if (current->name != lastStoredName_) {
        lastStoredName_ = current->name;
        if (form_.nameField->text() != current->name) {
            form_.nameField->setText(current->name);
        }
    }

    const QString detail = introductionDetail(*current);
    // Deleting the old card also removes it from introductionSlot before the new one is added.
    if (!introduction_ || current->name != introductionTitle_ || detail != introductionDetail_) {
        // The card is made anew for a new title or count: it is laid out once, by its texts.
        delete introduction_;
        introductionTitle_ = current->name;
        introductionDetail_ = detail;
        introduction_ = new RouteIntroduction(QStringLiteral("rectangle.3.group"), current->name,
                                              detail, form_.content);
        introduction_->setObjectName(QStringLiteral("layout-details-introduction"));
        form_.introductionSlot->addWidget(introduction_);
    }

    refreshRenameButton();
    refreshDuplicateWarning();

    refreshWindows(*current);

    form_.recorder->setShortcut(current->shortcut);
    // The recorder stays locked while a rename, replace or delete runs or while a shortcut change
    // for this layout is pending.
    form_.recorder->setEnabled(!isWorking_ && !pending(MutationScope::shortcut(id)));
    form_.shortcutMessage->setMessage(shortcutError_);

    form_.automationDescription->setText(environment_.edits->automationDescription(*current));
    // The hint shows when any display snapshot of the layout has frameInferred set.
    form_.olderLayoutHint->setVisible(
        std::any_of(current->displays.begin(), current->displays.end(),
                    [](const DisplaySnapshot &d) { return d.frameInferred; }));
    // Whether a topology signature is present decides the title here, and updateAutomation decides
    // between linking and unlinking the same way.
    form_.linkButton->setTitle(current->automationTopologySignature
                                   ? QStringLiteral("Unlink Displays")
                                   : QStringLiteral("Link Displays"));
    form_.linkButton->setEnabled(!isWorking_ && !pending(MutationScope::automation(id)));
    form_.automationOffRow->setVisible(!model_->settings().automationEnabled);
    form_.automationMessage->setMessage(automationError_);

    // Replacing also needs the session's permission to be trusted and no exclusion change pending
    // anywhere in the saved data.
    form_.replaceButton->setEnabled(model_->session().permissionTrusted && !isWorking_
                                    && !model_->savedData().hasPendingExclusionMutation()
                                    && !pending(MutationScope::replace(id)));
    form_.deleteButton->setEnabled(!isWorking_ && !pending(MutationScope::deleteLayout(id)));

    form_.errorSection->setVisible(errorMessage_.has_value());
    form_.errorMessage->setMessage(errorMessage_);
}

void LayoutDetailsView::refreshRenameButton()
{
    const std::optional<Layout> current = layout();
    // current is tested before current->id is read; canRename repeats the lookup itself.
    form_.renameButton->setEnabled(current && canRename() && !isWorking_
                                   && !pending(MutationScope::rename(current->id)));
}

void LayoutDetailsView::refreshDuplicateWarning()
{
    const std::optional<Layout> current = layout();
    // The lookup uses the field's text as typed, without trimming. A layout found by that name is
    // a duplicate only if it is a different layout, so the layout's own name never warns.
    const std::optional<Layout> named =
        model_ && current ? model_->savedData().layoutNamed(name()) : std::nullopt;
    const bool duplicate = named && named->id != current->id;
    if (duplicate) {
        form_.duplicateText->setText(QStringLiteral("A layout named “")
                                     + BidiText::isolated(named->name)
                                     + QStringLiteral("” already exists."));
    }
    form_.duplicateRow->setVisible(duplicate);
}

void LayoutDetailsView::refreshWindows(const Layout &layout)
{
    form_.noWindows->setVisible(layout.entries.isEmpty());
    form_.windowRows->setVisible(!layout.entries.isEmpty());
    // Rows are rebuilt only when the entries or displays differ from the ones shown. Otherwise
    // only the remove buttons are updated. removeButtons_ is emptied first because its buttons die
    // with their rows.
    if (layout.entries != shownEntries_ || layout.displays != shownDisplays_) {
        shownEntries_ = layout.entries;
        shownDisplays_ = layout.displays;
        removeButtons_.clear();
        // takeAt(0) returns null once the layout is empty, which ends the loop.
        while (QLayoutItem *item = form_.windowRowsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const WindowEntry &entry : layout.entries) {
            auto *row = new LayoutWindowRow(entry, layout.displays, environment_.appIcons,
                                            form_.windowRows);
            const QUuid entryID = entry.id;
            // The entry's id is copied into the handler, so each row removes its own entry even
            // after shownEntries_ changes.
            connect(row->removeButton(), &QAbstractButton::clicked, this,
                    [this, entryID] { removeEntry(entryID); });
            removeButtons_.insert(entry.id, row->removeButton());
            form_.windowRowsLayout->addWidget(row);
        }
    }
    for (auto it = removeButtons_.cbegin(); it != removeButtons_.cend(); ++it) {
        // Each button is disabled while the removal of its entry is pending.
        it.value()->setEnabled(!pending(MutationScope::removeEntry(layout.id, it.key())));
    }
}

// --- Operations ----------------------------------------------------------------------------------

void LayoutDetailsView::rename()
{
    const std::optional<Layout> current = layout();
    if (!current || !canRename() || isWorking_) {
        return;
    }
    // Cleared by runRename when the rename ends, or by didResetEditor if the layout changes first.
    isWorking_ = true;
    errorMessage_.reset();
    nextRefresh_.schedule();
    runRename(this, generation_, current->id, name());
}

QCoro::Task<void> LayoutDetailsView::runRename(QPointer<LayoutDetailsView> view, quint64 generation,
                                               QUuid id, QString name)
{
    // The view is used before the first co_await, while the synchronous caller still keeps it
    // alive.
    QCoro::Task<std::optional<Refusal>> renaming = view->environment_.edits->renameLayout(id, name);
    const std::optional<Refusal> refusal = co_await renaming;
    // After the wait the view may have been destroyed or have moved on to another layout, and then
    // nothing is touched.
    if (!view || !view->isCurrent(generation)) {
        co_return;
    }
    // The text for this refusal replaces any earlier message.
    view->errorMessage_ = textOf(refusal);
    view->isWorking_ = false;
    view->nextRefresh_.schedule();
}

void LayoutDetailsView::removeEntry(const QUuid &entryID)
{
    const std::optional<Layout> current = layout();
    if (!current) {
        return;
    }
    // A removal does not set isWorking_: the per-entry pending state in refreshWindows governs its
    // button instead.
    errorMessage_.reset();
    nextRefresh_.schedule();
    runRemoveEntry(this, generation_, current->id, entryID);
}

QCoro::Task<void> LayoutDetailsView::runRemoveEntry(QPointer<LayoutDetailsView> view,
                                                    quint64 generation, QUuid layoutID,
                                                    QUuid entryID)
{
    QCoro::Task<std::optional<Refusal>> removing =
        view->environment_.edits->removeEntry(layoutID, entryID);
    const std::optional<Refusal> refusal = co_await removing;
    if (!view || !view->isCurrent(generation)) {
        co_return;
    }
    view->errorMessage_ = textOf(refusal);
    view->nextRefresh_.schedule();
}

void LayoutDetailsView::changeShortcut(std::optional<Shortcut> shortcut)
{
    const std::optional<Layout> current = layout();
    if (!current) {
        return;
    }
    // This is not gated by isWorking_; refreshContent disables the recorder during work.
    runShortcutChange(this, generation_, current->id, shortcut);
}

QCoro::Task<void> LayoutDetailsView::runShortcutChange(QPointer<LayoutDetailsView> view,
                                                       quint64 generation, QUuid layoutID,
                                                       std::optional<Shortcut> shortcut)
{
    QCoro::Task<std::optional<Refusal>> changing =
        view->environment_.shortcuts->setLayoutShortcut(shortcut, layoutID);
    const std::optional<Refusal> refusal = co_await changing;
    if (!view || !view->isCurrent(generation)) {
        co_return;
    }
    view->shortcutError_ = textOf(refusal);
    view->nextRefresh_.schedule();
}

void LayoutDetailsView::updateAutomation()
{
    const std::optional<Layout> current = layout();
    if (!current) {
        return;
    }
    automationError_.reset();
    nextRefresh_.schedule();
    // Decided by the layout as it is at the click.
    runAutomation(this, generation_, current->id, !current->automationTopologySignature);
}

QCoro::Task<void> LayoutDetailsView::runAutomation(QPointer<LayoutDetailsView> view,
                                                   quint64 generation, QUuid layoutID, bool link)
{
    QCoro::Task<std::optional<Refusal>> updating = link
        ? view->environment_.edits->associateAutomation(layoutID)
        : view->environment_.edits->clearAutomation(layoutID);
    const std::optional<Refusal> refusal = co_await updating;
    if (!view || !view->isCurrent(generation)) {
        co_return;
    }
    view->automationError_ = textOf(refusal);
    view->nextRefresh_.schedule();
}

void LayoutDetailsView::confirmReplace()
{
    // The flag keeps a second dialog from opening while one is waiting, and without a presenter
    // nothing can be asked.
    if (!layout() || confirmingReplace_ || !environment_.presenter) {
        return;
    }
    confirmingReplace_ = true;
    runConfirmation(this, generation_, Managing::replace);
}

void LayoutDetailsView::confirmDelete()
{
    if (!layout() || confirmingDelete_ || !environment_.presenter) {
        return;
    }
    confirmingDelete_ = true;
    runConfirmation(this, generation_, Managing::deleteLayout);
}

QCoro::Task<void> LayoutDetailsView::runConfirmation(QPointer<LayoutDetailsView> view,
                                                     quint64 generation, Managing kind)
{
    const bool deleting = kind == Managing::deleteLayout;
    // The view is passed as the dialog's owner.
    QCoro::Task<bool> asking = view->environment_.presenter->confirmDestructiveAction(
        deleting ? QStringLiteral("Delete Layout?") : QStringLiteral("Replace Layout?"),
        deleting ? QStringLiteral("Deletes the saved layout. Your windows stay open.")
                 : QStringLiteral("Replace the saved windows with the ones open now? This can’t "
                                  "be undone."),
        deleting ? QStringLiteral("Delete") : QStringLiteral("Replace"), view.data());
    const bool confirmed = co_await asking;
    if (!view || !view->isCurrent(generation)) {
        co_return;
    }
    (deleting ? view->confirmingDelete_ : view->confirmingReplace_) = false;
    // runManaged checks the layout and isWorking_ again, since either may have changed while the
    // dialog was open.
    if (confirmed) {
        view->runManaged(kind);
    }
}

void LayoutDetailsView::runManaged(Managing kind)
{
    const std::optional<Layout> current = layout();
    if (!current || isWorking_) {
        return;
    }
    isWorking_ = true;
    errorMessage_.reset();
    nextRefresh_.schedule();
    runManagedOperation(this, generation_, current->id, kind);
}

QCoro::Task<void> LayoutDetailsView::runManagedOperation(QPointer<LayoutDetailsView> view,
                                                         quint64 generation, QUuid layoutID,
                                                         Managing kind)
{
    // The kind chooses between deleting through the edits coordinator and replacing through the
    // capture coordinator.
    QCoro::Task<std::optional<Refusal>> running = kind == Managing::deleteLayout
        ? view->environment_.edits->deleteLayout(layoutID)
        : view->environment_.capture->replaceLayoutWithCurrentWindows(layoutID);
    const std::optional<Refusal> refusal = co_await running;
    if (!view || !view->isCurrent(generation)) {
        co_return;
    }
    view->errorMessage_ = textOf(refusal);
    view->isWorking_ = false;
    // After a successful deletion there is no layout left to show, so the window closes instead of
    // refreshing.
    if (kind == Managing::deleteLayout && !refusal) {
        view->window()->close();
        co_return;
    }
    view->nextRefresh_.schedule();
}

// --- Events --------------------------------------------------------------------------------------

void LayoutDetailsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window the view sits in follows the appearance setting, switching live.
    if (!AppAppearance::of(window())) {
        AppAppearance::attach(window(), environment_);
    }
    // Only a show that the application asks for resets the editor. A spontaneous show from the
    // window system, such as restoring a minimised window, keeps the edits in progress.
    if (!event->spontaneous()) {
        // Appearing again starts afresh on the layout managed now.
        subject_ = model_ ? model_->windowRequests().manageLayoutID : std::nullopt;
        didResetEditor();
        refresh();
        // As in the save window, the name takes the keys first.
        form_.nameField->setFocus(Qt::OtherFocusReason);
    }
}

void LayoutDetailsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Only becoming active counts; losing activation schedules nothing.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        // The link description depends on the displays connected now, which the model does not
        // publish: looked at again whenever the window comes forward.
        nextRefresh_.schedule();
    }
}

bool LayoutDetailsView::focusNextPrevChild(bool next)
{
    // ReadingOrder chooses the next control first, and Qt's default order applies only when it
    // declines.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace ostrel
