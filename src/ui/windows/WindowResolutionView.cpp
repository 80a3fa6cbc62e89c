/*
 * Shows a pending resolution request as one form section per ambiguous saved window, each with
 * numbered candidate radios, a skip box, a marker button and a note, or an empty state when no
 * request is pending. choices_ holds the user's answers; widget signals write into it through
 * choose and setSkipped, and refresh then redraws every widget from it with their signals blocked.
 * refresh rebuilds the form only when the request's id changes, otherwise it resyncs sections,
 * error, footer and height. Apply asks choices_ for an answer and hands it to the restore
 * coordinator, showing any refusal as an error section. Marker requests run as coroutines tagged
 * with markerRefreshID_; a newer press, a reset, hiding or destruction replaces the token so late
 * results are dropped.
 */
#include "ui/windows/WindowResolutionView.h"

#include "app/WindowPresenter.h"
#include "ui/panel/NaturalHeight.h"

#include "app/AppModel.h"
#include "app/RestoreCoordinator.h"
#include "platform/MarkerOverlayService.h"
#include "ui/panel/ScreenReader.h"
#include "ui/panel/AppAppearance.h"
#include "ui/panel/CompactMessage.h"
#include "ui/panel/FormSectionHeader.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/PlainText.h"
#include "ui/panel/ReadingOrder.h"
#include "ui/panel/RouteIntroduction.h"
#include "ui/panel/RouteIntroductionSlot.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/UiFont.h"
#include "ui/windows/DecisionFooter.h"
#include "ui/windows/EmptyDecisionState.h"
#include "ui/windows/FormSection.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel {

namespace {

constexpr int windowWidth = 640;
// The upper bound handed to WindowPresenter::windowHeight together with the main screen's height.
constexpr int windowHeightCap = 875;

} // namespace

WindowResolutionView::WindowResolutionView(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , model_(environment.model)
    , restores_(environment.restores)
    , markers_(environment.markers)
{
    setObjectName(QStringLiteral("resolution-window"));
    heightCap_ = WindowPresenter::windowHeight(
        windowHeightCap,
        environment.presenter ? environment.presenter->mainScreenHeight() : std::nullopt);
    // The window starts at the cap; fitToContent shrinks it to its content afterwards.
    setFixedSize(windowWidth, heightCap_);
    setFont(UiFont::body());
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    introduction_ = new RouteIntroductionSlot(QStringLiteral("questionmark.bubble"),
                                              QStringLiteral("Choose Matching Windows"));
    column->addWidget(introduction_);

    body_ = new QStackedWidget;
    form_ = new FormColumn;
    empty_ = new EmptyDecisionState(QStringLiteral("checkmark.circle"),
                                    QStringLiteral("No windows need a decision."));
    empty_->closeButton()->setObjectName(QStringLiteral("resolution-empty-close"));
    body_->addWidget(form_);
    body_->addWidget(empty_);
    column->addWidget(body_, 1);

    auto *status = new PlainLabel;
    status->setObjectName(QStringLiteral("resolution-status"));
    status->setFont(UiFont::subheadline());
    status->setTone(ThemeColor::secondary());
    status_ = status;
    DecisionFooter::Setup footer;
    footer.name = QStringLiteral("resolution");
    footer.primaryTitle = QStringLiteral("Restore Selected");
    footer.primaryName = QStringLiteral("resolution-apply");
    // The status label sits inside the footer; updateFooter shows it only while a request is
    // pending.
    footer.trailing = status_;
    footer_.emplace(
        this, column, footer, [this] { cancel(); }, [this] { apply(); });
    // The empty state's close button dismisses the window through the footer, like Cancel does.
    footer_->dismissWith(empty_->closeButton());

    if (model_) {
        // Model changes reach refresh only through nextRefresh_, which the header binds to
        // refresh.
        connect(model_, &AppModel::restoreStatusChanged, this, [this] { nextRefresh_.schedule(); });
    }
    NaturalHeight::follow(this, [this] { fitToContent(); });
    AppAppearance::attach(this, environment);
    // shownRequestID_ starts empty, so a pending request makes this first call build its form;
    // with none it shows the empty state.
    refresh();
}

WindowResolutionView::~WindowResolutionView()
{
    // Clearing the overlay and renewing the token keeps numbers from staying on screen, or
    // arriving later, for a view that no longer exists.
    forgetMarkers();
}

void WindowResolutionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as un-minimizing, and keep the user's
    // picks; a show issued by the program starts the request afresh.
    if (!event->spontaneous()) {
        resetChoices();
        refresh();
        focusFirstControl();
    }
}

void WindowResolutionView::focusFirstControl()
{
    // Once laid out: the window opens with its first choice focused, so that the keyboard has
    // somewhere to start, and so does a form built anew for another request. Qt's own choice
    // would be the form's scroll area, which shows no focus and answers no key.
    QTimer::singleShot(0, this, [view = QPointer(this)] {
        // The guarded pointer covers a view deleted before the timer fires; a view hidden
        // meanwhile needs no focus.
        if (!view || !view->isVisible()) {
            return;
        }
        const QList<QWidget *> stops = ReadingOrder::stops(view);
        // A control the user already focused keeps the focus; only focus outside the view's stops
        // is moved.
        if (!stops.isEmpty() && !stops.contains(view->window()->focusWidget())) {
            stops.first()->setFocus(Qt::OtherFocusReason);
        }
    });
}

void WindowResolutionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, such as minimizing, leaves the markers on screen; a hide issued by the
    // program removes them.
    if (!event->spontaneous()) {
        forgetMarkers();
    }
}

void WindowResolutionView::forgetMarkers()
{
    // A marker refresh still waiting for the model finds another token and shows nothing.
    markerRefreshID_ = QUuid::createUuid();
    if (markers_) {
        markers_->clear();
        // Undoes the keepClearOf(window) that refreshMarkers sets before it shows numbers.
        markers_->keepClearOf(nullptr);
    }
}

void WindowResolutionView::resetChoices()
{
    // Unlike forgetMarkers, this leaves keepClearOf as it is; the new token still drops any marker
    // refresh begun for the old choices.
    markerRefreshID_ = QUuid::createUuid();
    choices_.reset();
    if (markers_) {
        markers_->clear();
    }
}

void WindowResolutionView::refresh()
{
    const std::optional<ResolutionRequest> request =
        model_ ? model_->restoreStatus().resolutionRequest : std::nullopt;
    const std::optional<QUuid> id = request ? std::optional<QUuid>(request->id) : std::nullopt;
    // A different id, including the change between a request and none, rebuilds the form; e.g. id
    // A shown and A reported again only resyncs the sections, while B resets the choices and
    // rebuilds.
    if (id != shownRequestID_ || !introduction_->introduction()) {
        shownRequestID_ = id;
        resetChoices();
        showRequest(request);
        // A hidden view is not focused here; showEvent focuses it when it appears.
        if (isVisible()) {
            focusFirstControl();
        }
    }
    // Every step below can change the content's height, so fitting comes last.
    updateSections();
    showError();
    updateFooter(request);
    fitToContent();
}

void WindowResolutionView::fitToContent()
{
    // Twice: the first pass may change what the scroll area's content wraps to.
    for (int pass = 0; pass < 2; ++pass) {
        // The same bounds as the settings window: never taller than the cap, and the floor never
        // above it.
        setFixedHeight(NaturalHeight::within(
            this, windowWidth, std::min(heightCap_, WindowPresenter::minimumWindowHeight),
            heightCap_));
    }
}

void WindowResolutionView::showRequest(const std::optional<ResolutionRequest> &request)
{
    introduction_->setDetail(ResolutionChoices::headerDetail(request));
    form_->clear();
    errorSection_ = nullptr;
    shownError_.reset();
    // errorSection_ and the sections belonged to the form just cleared, so they are forgotten
    // together; a cleared shownError_ lets showError add the message again to the new form.
    sections_.clear();
    if (!request) {
        // With no request there are no sections and the empty state is shown instead of the form.
        body_->setCurrentWidget(empty_);
        return;
    }
    for (const AmbiguousEntry &entry : request->ambiguous) {
        form_->addSection(entrySection(entry, *request));
    }
    body_->setCurrentWidget(form_);
}

QWidget *WindowResolutionView::entrySection(const AmbiguousEntry &entry,
                                            const ResolutionRequest &request)
{
    auto *section = new FormSection(new FormSectionHeader(
        entry.label, ResolutionChoices::candidatesDetail(entry.candidates.size())));
    section->setObjectName(QStringLiteral("resolution-entry"));

    Section state;
    state.entryID = entry.entryID;

    auto *picker = new QWidget;
    picker->setObjectName(QStringLiteral("resolution-picker"));
    picker->setAccessibleName(QStringLiteral("Matching window for ") + entry.label);
    ScreenReader::setRole(picker, QAccessible::Grouping);
    auto *radioColumn = new QVBoxLayout(picker);
    radioColumn->setContentsMargins(0, 0, 0, 0);
    radioColumn->setSpacing(6);
    auto *radios = new QButtonGroup(picker);
    for (const NumberedCandidate &candidate : entry.numberedCandidates()) {
        auto *radio = new QRadioButton(
            PlainText::forButton(ResolutionChoices::candidateText(candidate, request.available)));
        // Each radio's id is its index in candidateIDs, taken before the append: the first radio
        // gets 0 and its candidate sits at 0, which is how choose maps an id back to a window.
        radios->addButton(radio, int(state.candidateIDs.size()));
        state.candidateIDs.append(candidate.reference.id);
        radioColumn->addWidget(radio);
    }
    state.picker = picker;
    state.radios = radios;
    section->addRow(picker);

    auto *skip = new QCheckBox(QStringLiteral("Skip this saved window"));
    skip->setObjectName(QStringLiteral("resolution-skip"));
    skip->setFont(UiFont::body());
    state.skip = skip;
    section->addRow(skip);

    auto *markersRow = new QWidget;
    auto *markersLine = new QHBoxLayout(markersRow);
    markersLine->setContentsMargins(0, 0, 0, 0);
    markersLine->setSpacing(8);
    auto *markersText = new QVBoxLayout;
    markersText->setSpacing(1);
    auto *markersTitle = new PlainLabel(QStringLiteral("Show markers"));
    markersTitle->setFont(UiFont::body());
    markersText->addWidget(markersTitle);
    auto *markersDetail = new PlainLabel(QStringLiteral("Numbers each candidate on screen."));
    markersDetail->setFont(UiFont::subheadline());
    markersDetail->setTone(ThemeColor::secondary());
    markersText->addWidget(markersDetail);
    markersLine->addLayout(markersText);
    markersLine->addSpacing(8);
    markersLine->addStretch(1);
    auto *show = new PanelButton(QStringLiteral("Show Markers"), PanelButton::Look::bordered,
                                 PanelButton::ControlSize::small);
    show->setObjectName(QStringLiteral("resolution-show-markers"));
    show->setToolTip(QStringLiteral("Outline the candidate windows with temporary numbers"));
    markersLine->addWidget(show, 0, Qt::AlignVCenter);
    section->addRow(markersRow);

    auto *note = new PlainLabel;
    note->setObjectName(QStringLiteral("resolution-note"));
    note->setFont(UiFont::subheadline());
    note->setWordWrap(true);
    state.note = note;
    state.noteRow = section->addRow(note);

    sections_.append(state);
    // The lambdas capture a copy of the Section, whose widget pointers are the same as the stored
    // one, so growing sections_ later does not leave them pointing at moved storage; entry is
    // copied as well.
    const Section &added = sections_.last();
    connect(radios, &QButtonGroup::idToggled, this,
            [this, added](int id, bool checked) { choose(added, id, checked); });
    connect(skip, &QCheckBox::toggled, this, [this, added](bool on) { setSkipped(added, on); });
    connect(show, &PanelButton::clicked, this, [this, entry] { showMarkers(entry); });
    return section;
}

void WindowResolutionView::updateSections()
{
    const std::optional<ResolutionRequest> request =
        model_ ? model_->restoreStatus().resolutionRequest : std::nullopt;
    // Entries whose chosen window is also chosen for another entry, computed from choices_ for the
    // current request.
    const QSet<QUuid> conflicting =
        request ? choices_.conflictingEntryIDs(*request) : QSet<QUuid>();
    for (const Section &section : std::as_const(sections_)) {
        const bool skipped = choices_.isSkipped(section.entryID);
        const std::optional<QUuid> chosen = choices_.selection(section.entryID);
        // -1 when nothing is chosen or the choice is not among this section's candidates; either
        // way the radios are left unchecked.
        const qsizetype index = chosen ? section.candidateIDs.indexOf(*chosen) : -1;
        // Blocked signals keep setChecked from reaching choose or setSkipped, which would call
        // refresh again while it runs.
        const QSignalBlocker quietRadios(section.radios);
        if (index >= 0) {
            section.radios->button(int(index))->setChecked(true);
        } else if (QAbstractButton *checked = section.radios->checkedButton()) {
            // An exclusive group never lets its last checked button go.
            section.radios->setExclusive(false);
            checked->setChecked(false);
            section.radios->setExclusive(true);
        }
        // A skipped entry keeps its chosen radio but cannot change it until the skip is undone.
        section.picker->setEnabled(!skipped);
        const QSignalBlocker quietSkip(section.skip);
        section.skip->setChecked(skipped);

        // A conflict note wins over the skipped note when both apply.
        if (conflicting.contains(section.entryID)) {
            section.note->setText(
                QStringLiteral("This window is already chosen for another saved window."));
            section.note->setTone(ThemeColor::dangerText());
        } else if (skipped) {
            section.note->setText(QStringLiteral("Skipped for this restore."));
            section.note->setTone(ThemeColor::secondary());
        } else {
            section.note->clear();
        }
        // An empty note hides its whole row, so no blank line is left in the section.
        section.noteRow->setVisible(!section.note->text().isEmpty());
    }
}

void WindowResolutionView::showError()
{
    // An unchanged message leaves the existing error section as it is, so repeated refreshes do
    // not rebuild it.
    if (choices_.errorMessage == shownError_) {
        return;
    }
    shownError_ = choices_.errorMessage;
    delete errorSection_;
    errorSection_ = nullptr;
    // shownError_ already records the message here, so with the empty state shown no section is
    // built until the message changes or showRequest clears it.
    if (!shownError_ || body_->currentWidget() != form_) {
        return;
    }
    auto *section = new FormSection;
    section->setObjectName(QStringLiteral("resolution-error"));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 13, QFont::Normal,
                                   ThemeColor::danger()),
                    0, Qt::AlignTop);
    auto *message = new CompactMessage(*shownError_, QStringLiteral("Review the window choices."));
    message->setObjectName(QStringLiteral("resolution-error-message"));
    message->setFont(UiFont::callout());
    line->addWidget(message, 1, Qt::AlignTop);
    section->addRow(row);
    // Added after the entry sections, so the error shows below them.
    form_->addSection(section);
    errorSection_ = section;
}

void WindowResolutionView::updateFooter(const std::optional<ResolutionRequest> &request)
{
    status_->setVisible(request.has_value());
    footer_->showDecision(request.has_value());
    if (request) {
        status_->setText(choices_.statusText(*request));
        // Restore Selected is enabled only with a model and when choices_ accepts the answer given
        // the coordinator's busy state.
        footer_->primary()->setEnabled(
            model_ && choices_.canApply(*request, model_->restoreStatus().busy));
    }
}

void WindowResolutionView::choose(const Section &section, int button, bool checked)
{
    // Toggling off the previously checked radio also emits idToggled; only the newly checked,
    // in-range id records a choice.
    if (!checked || button < 0 || button >= section.candidateIDs.size()) {
        return;
    }
    choices_.select(section.entryID, section.candidateIDs[button]);
    refresh();
}

void WindowResolutionView::setSkipped(const Section &section, bool skip)
{
    choices_.setSkipped(section.entryID, skip);
    refresh();
}

void WindowResolutionView::apply()
{
    if (!model_) {
        return;
    }
    const std::optional<ResolutionRequest> request = model_->restoreStatus().resolutionRequest;
    if (!request) {
        return;
    }
    const std::variant<ResolutionAnswer, QString> answer = choices_.answer(*request);
    if (const QString *refusal = std::get_if<QString>(&answer)) {
        // A refused answer is shown as the form's error section by the refresh that follows.
        choices_.errorMessage = *refusal;
        refresh();
        return;
    }
    const ResolutionAnswer &given = std::get<ResolutionAnswer>(answer);
    // Applying may close the window and delete this view before the call returns, so the guard is
    // taken first.
    QPointer<WindowResolutionView> self(this);
    const std::optional<QString> refusal =
        textOf(restores_->applyResolutions(given.choices, given.skipped));
    // On success the model has closed the window; this content goes with it.
    if (!self || !refusal) {
        return;
    }
    choices_.errorMessage = refusal;
    refresh();
}

void WindowResolutionView::cancel()
{
    if (restores_) {
        restores_->cancelResolution();
    }
}

void WindowResolutionView::showMarkers(const AmbiguousEntry &entry)
{
    if (!model_ || !model_->restoreStatus().resolutionRequest) {
        return;
    }
    const QUuid requestID = model_->restoreStatus().resolutionRequest->id;
    // Each press gets a new token; a refresh from an earlier press finds another token here and
    // shows nothing.
    markerRefreshID_ = QUuid::createUuid();
    // The coroutine is started and not awaited; it gets copies of everything it needs so it can
    // outlive this call.
    refreshMarkers(QPointer<WindowResolutionView>(this), restores_, entry, requestID,
                   markerRefreshID_);
}

QCoro::Task<void>
WindowResolutionView::refreshMarkers(QPointer<WindowResolutionView> view,
                                     CoordinatorHandle<RestoreCoordinator> restores,
                                     AmbiguousEntry entry, QUuid requestID, QUuid token)
{
    if (!restores) {
        co_return;
    }
    QCoro::Task<QList<WindowReference>> refreshing = restores->refreshCandidates(entry.candidates);
    const QList<WindowReference> refreshed = co_await refreshing;
    // The window may have closed while the model looked: the view first, then what it holds.
    if (!view || view->markerRefreshID_ != token) {
        co_return;
    }
    // The numbers belong to the request the press was made for; a different or finished request
    // shows nothing.
    if (!view->model_ || !view->model_->restoreStatus().resolutionRequest
        || view->model_->restoreStatus().resolutionRequest->id != requestID) {
        co_return;
    }
    QHash<QUuid, WindowReference> byID;
    for (const WindowReference &reference : refreshed) {
        byID.insert(reference.id, reference);
    }
    // Closed candidates drop out; the others keep the numbers the dialog shows.
    QList<NumberedCandidate> numbered;
    for (const NumberedCandidate &candidate : entry.numberedCandidates()) {
        if (const auto it = byID.constFind(candidate.reference.id); it != byID.cend()) {
            // Kept candidates keep their original numbers; with candidates 1, 2 and 3 and window 2
            // closed, markers show 1 and 3.
            numbered.append({candidate.number, *it});
        }
    }
    if (view->markers_) {
        view->markers_->keepClearOf(view->window());
        view->markers_->show(numbered);
    }
}

bool WindowResolutionView::focusNextPrevChild(bool next)
{
    // Qt's own chain runs only when ReadingOrder did not move the focus.
    return ReadingOrder::moveFocus(this, next) || QWidget::focusNextPrevChild(next);
}

} // namespace ostrel
