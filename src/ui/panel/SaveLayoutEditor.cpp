/*
 * A fixed-width editor where the user names the pending capture, prunes its windows and saves it
 * as a layout. The constructor stacks an introduction, a body that switches between a waiting page
 * and a scrolling form, an error area, a divider and a footer with Cancel and Save. Model signals
 * schedule a refresh through nextRefresh_, while edits to the name or the replace box call refresh
 * directly. refresh rebuilds every visible state from the model's pending capture, the typed name,
 * replaceExisting_, isSaving_ and errorMessage_, then refits the height. save sets isSaving_ and
 * emits saveRequested, and the owner answers with saveFailed or markSaved, both of which clear
 * isSaving_.
 */
#include "ui/panel/SaveLayoutEditor.h"

#include "app/WindowPresenter.h"
#include "ui/panel/NaturalHeight.h"

#include "app/AppModel.h"
#include "app/CaptureCoordinator.h"
#include "model/BidiText.h"
#include "ui/panel/ActivityIndicator.h"
#include "ui/panel/CapturedWindowRow.h"
#include "ui/panel/CompactMessage.h"
#include "ui/panel/Divider.h"
#include "ui/panel/FormSectionHeader.h"
#include "ui/panel/GraphemeText.h"
#include "ui/panel/GroupedSurface.h"
#include "ui/panel/OverlayScrolling.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/RouteFootnote.h"
#include "ui/panel/RouteIntroduction.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/UiFont.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// Used both for the fixed width and as the width at which fitToContent measures the natural
// height, so text wraps the same way in both.
constexpr int editorWidth = 640;
constexpr int sectionSpacing = 18;
constexpr int headerSpacing = 8;
constexpr int surfacePadding = 10;
constexpr qreal footerDividerOpacity = 0.55;
constexpr int saveSpinnerSize = 12;

// Picks the singular only for exactly 1: counted(1, "window", "windows") gives "1 window", while 0
// or 2 take the plural, as in "0 windows".
QString counted(qsizetype count, const QString &one, const QString &many)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

} // namespace

// `height` becomes cap_, the upper bound that every later fitToContent keeps the editor within.
SaveLayoutEditor::SaveLayoutEditor(std::optional<QUuid> captureID, AppModel &model,
                                   CoordinatorHandle<CaptureCoordinator> capture,
                                   AppIconProvider *icons, int height, QWidget *parent)
    : QWidget(parent)
    , captureID_(captureID)
    , model_(&model)
    , capture_(capture)
    , icons_(icons)
{
    setObjectName(QStringLiteral("save-layout-window"));
    cap_ = height;
    setFixedSize(editorWidth, height);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The editor has one height: the body takes what the introduction and the footer leave.
    QWidget *introduction = makeIntroduction();
    introduction->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(introduction);

    auto *body = new QWidget;
    // The Ignored vertical policy keeps the stacked pages' size hints from pushing the column
    // taller than the fixed height.
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    body_ = new QStackedLayout(body);
    // Waiting is added first, so it is the page shown until refresh finds a pending capture and
    // switches to the form.
    waiting_ = makeWaitingState();
    form_ = makeForm();
    body_->addWidget(waiting_);
    body_->addWidget(form_);
    column->addWidget(body, 1);

    // The last save's error stands right above the buttons, outside the scrolling form: below a
    // long list of windows it was out of sight, and a save that failed seemed to do nothing.
    auto *error = new QWidget;
    error->setObjectName(QStringLiteral("save-layout-error-area"));
    auto *errorColumn = new QVBoxLayout(error);
    errorColumn->setContentsMargins(20, 8, 20, 12);
    errorColumn->addWidget(makeErrorSection());
    error->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The area starts visible; the refresh at the end of the constructor hides it while
    // errorMessage_ is empty.
    errorArea_ = error;
    column->addWidget(error);

    column->addWidget(new Divider(footerDividerOpacity));
    QWidget *footer = makeFooter();
    footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(footer);

    // fitToContent runs both on NaturalHeight's notice and at the end of every refresh.
    NaturalHeight::follow(this, [this] { fitToContent(); });
    // Model changes only schedule a refresh and do not run it inline, unlike the user's own edits
    // below.
    connect(&model, &AppModel::windowRequestsChanged, this, [this] { nextRefresh_.schedule(); });
    connect(&model, &AppModel::savedDataChanged, this, [this] { nextRefresh_.schedule(); });
    // Sets the page, the warnings, the button title and the enabled state before the editor is
    // first shown.
    refresh();
}

QWidget *SaveLayoutEditor::makeIntroduction()
{
    return new RouteIntroduction(QStringLiteral("square.stack.3d.up"),
                                 QStringLiteral("Save This Arrangement"),
                                 QStringLiteral("Name the layout and choose the windows to keep."));
}

QWidget *SaveLayoutEditor::makeWaitingState()
{
    auto *waiting = new QWidget;
    waiting->setObjectName(QStringLiteral("save-layout-waiting"));
    auto *column = new QVBoxLayout(waiting);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new ActivityIndicator(24), 0, Qt::AlignHCenter);
    auto *text = new PlainLabel(QStringLiteral("Capturing open windows…"));
    text->setFont(UiFont::callout());
    text->setTone(ThemeColor::secondary());
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return waiting;
}

QWidget *SaveLayoutEditor::makeForm()
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("save-layout-form"));
    // The content follows the viewport's width, so rows and wrapped texts never need a horizontal
    // bar.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    overlayScrolling(area);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // The scroll content's trailing 10 are the scroll bar's strip.
    column->setContentsMargins(20, 6, 10, 20);
    column->setSpacing(sectionSpacing);
    column->addWidget(makeNameSection());
    column->addWidget(makeWindowSection());
    column->addWidget(makePrivacySection());
    // Keeps the sections at the top when the form is shorter than the scroll area.
    column->addStretch(1);
    area->setWidget(content);
    return area;
}

QWidget *SaveLayoutEditor::makeNameSection()
{
    auto *surface = new GroupedSurface(surfacePadding);
    auto *rows = surface->contentLayout();
    rows->setSpacing(8);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(12);
    auto *label = new PlainLabel(QStringLiteral("Name"));
    label->setFont(UiFont::body());
    fieldRow->addWidget(label);
    nameField_ = new QLineEdit;
    nameField_->setObjectName(QStringLiteral("layout-name-field"));
    nameField_->setAccessibleName(QStringLiteral("Name"));
    nameField_->setPlaceholderText(QStringLiteral("e.g. Focus"));
    nameField_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    nameField_->setFont(UiFont::body());
    nameField_->setTextMargins(4, 1, 4, 1);
    label->setBuddy(nameField_);
    fieldRow->addWidget(nameField_, 1);
    rows->addLayout(fieldRow);
    // textChanged also fires for the program's own setText when a name is capped; nameEdited's
    // capping_ guard catches that.
    connect(nameField_, &QLineEdit::textChanged, this, &SaveLayoutEditor::nameEdited);

    // Shown by refresh only while the typed name matches a saved layout.
    duplicateWarning_ = new QWidget;
    duplicateWarning_->setObjectName(QStringLiteral("duplicate-name-warning"));
    auto *warning = new QVBoxLayout(duplicateWarning_);
    warning->setContentsMargins(0, 1, 0, 1);
    warning->setSpacing(6);
    auto *line = new QHBoxLayout;
    line->setSpacing(7);
    line->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 12.5, QFont::Normal,
                                   ThemeColor::warning()),
                    0, Qt::AlignTop);
    duplicateText_ = new PlainLabel;
    duplicateText_->setObjectName(QStringLiteral("duplicate-name-text"));
    duplicateText_->setFont(UiFont::callout());
    duplicateText_->setWordWrap(true);
    line->addWidget(duplicateText_, 1, Qt::AlignTop);
    warning->addLayout(line);
    replaceBox_ = new QCheckBox(QStringLiteral("Replace it with this capture"));
    replaceBox_->setObjectName(QStringLiteral("replace-existing-checkbox"));
    replaceBox_->setFont(UiFont::callout());
    warning->addWidget(replaceBox_, 0, Qt::AlignLeft);
    // refresh sets this box under a QSignalBlocker, so only the user's clicks reach
    // replaceToggled.
    connect(replaceBox_, &QCheckBox::toggled, this, &SaveLayoutEditor::replaceToggled);
    rows->addWidget(duplicateWarning_);

    return headedSection(
        new FormSectionHeader(
            QStringLiteral("Name"),
            QStringLiteral("Give the layout a short name you’ll recognize later.")),
        surface, headerSpacing);
}

QWidget *SaveLayoutEditor::makeWindowSection()
{
    auto *surface = new GroupedSurface(surfacePadding);
    windowRows_ = new QWidget;
    windowRowsLayout_ = new QVBoxLayout(windowRows_);
    windowRowsLayout_->setContentsMargins(0, 0, 0, 0);
    windowRowsLayout_->setSpacing(6);
    surface->addWidget(windowRows_, {});

    // The header's detail text is left empty here; refresh fills it with windowSummary.
    windowHeader_ = new FormSectionHeader(QStringLiteral("Included Windows"), QString());
    windowHeader_->setObjectName(QStringLiteral("included-windows-header"));
    exclusionFooter_ = new PlainLabel;
    exclusionFooter_->setObjectName(QStringLiteral("exclusion-summary"));
    exclusionFooter_->setFont(UiFont::system(10));
    exclusionFooter_->setTone(ThemeColor::secondary());
    exclusionFooter_->setContentsMargins(surfacePadding, 0, 0, 0);
    // The footer under the window list is hidden by refresh whenever exclusionSummary returns an
    // empty string.
    return headedSection(windowHeader_, surface, headerSpacing, exclusionFooter_);
}

QWidget *SaveLayoutEditor::makePrivacySection()
{
    auto *surface = new GroupedSurface(surfacePadding);
    auto *footnote = new RouteFootnote(
        QStringLiteral("hand.raised.fill"),
        QStringLiteral("Saved on this computer. No window titles, file paths, or full URLs."));
    footnote->setContentsMargins(0, 2, 0, 2);
    surface->addWidget(footnote, {});
    return headedSection(nullptr, surface, headerSpacing);
}

QWidget *SaveLayoutEditor::makeErrorSection()
{
    auto *surface = new GroupedSurface(surfacePadding);
    surface->setObjectName(QStringLiteral("save-layout-error"));
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 13, QFont::Normal,
                                  ThemeColor::danger()),
                   0, Qt::AlignTop);
    // Kept so that setErrorText can add the message widget after the icon, which stays first in
    // the row.
    errorRow_ = row;
    surface->addWidget(line, {});
    errorSection_ = headedSection(nullptr, surface, headerSpacing);
    return errorSection_;
}

QWidget *SaveLayoutEditor::makeFooter()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(10);

    cancelButton_ = new PanelButton(QStringLiteral("Cancel"), PanelButton::Look::bordered,
                                    PanelButton::ControlSize::regular);
    cancelButton_->setObjectName(QStringLiteral("save-layout-cancel"));
    row->addWidget(cancelButton_);
    // Cancel changes no state here; the owner of cancelRequested decides what closing means.
    connect(cancelButton_, &QAbstractButton::clicked, this, &SaveLayoutEditor::cancelRequested);

    row->addStretch(1);

    replacesText_ = new PlainLabel;
    replacesText_->setObjectName(QStringLiteral("replaces-text"));
    replacesText_->setFont(UiFont::subheadline());
    replacesText_->setTone(ThemeColor::secondary());
    row->addWidget(replacesText_);

    saveButton_ = new PanelButton(QStringLiteral("Save Layout"), PanelButton::Look::prominent,
                                  PanelButton::ControlSize::regular);
    saveButton_->setObjectName(QStringLiteral("save-layout-confirm"));
    saveButton_->setTint(ThemeColor::accent());
    saveButton_->setSpacing(6);
    // Shown before the title while a save runs; the button is disabled then, so the indicator
    // takes the colour of a disabled title.
    saveSpinner_ = new ActivityIndicator(saveSpinnerSize, ThemeColor::secondary());
    saveSpinner_->setObjectName(QStringLiteral("save-layout-saving"));
    // Hidden until refresh sees isSaving_ set.
    saveSpinner_->hide();
    saveButton_->setLeadingWidget(saveSpinner_);
    row->addWidget(saveButton_);
    connect(saveButton_, &QAbstractButton::clicked, this, &SaveLayoutEditor::save);
    return footer;
}

QString SaveLayoutEditor::name() const
{
    return nameField_->text();
}

// Looks up the name exactly as typed, spaces included; with no model there is never a match.
std::optional<Layout> SaveLayoutEditor::existingLayout() const
{
    return model_ ? model_->savedData().layoutNamed(name()) : std::nullopt;
}

// Each test can veto the save. With a pending capture of two windows and the name "Focus" already
// in use, this returns false until the replace box is checked, and a name of only spaces fails
// even with windows present.
bool SaveLayoutEditor::canSave() const
{
    if (!model_ || !model_->windowRequests().pendingCapture) {
        return false;
    }
    if (model_->windowRequests().pendingCapture->entries.isEmpty()) {
        return false;
    }
    if (name().trimmed().isEmpty()) {
        return false;
    }
    if (existingLayout() && !replaceExisting_) {
        return false;
    }
    return !isSaving_;
}

// Uses the same condition that makes the footer's "Replaces" text visible, so the title and that
// text always agree.
QString SaveLayoutEditor::saveTitle() const
{
    return existingLayout() && replaceExisting_ ? QStringLiteral("Replace Layout")
                                                : QStringLiteral("Save Layout");
}

// With 3 entries on 1 display this gives "3 windows · 1 display. Remove any you don’t need."
QString SaveLayoutEditor::windowSummary(const CapturePreview &preview)
{
    return counted(preview.entries.size(), QStringLiteral("window"), QStringLiteral("windows"))
        + QStringLiteral(" · ")
        + counted(preview.displays.size(), QStringLiteral("display"), QStringLiteral("displays"))
        + QStringLiteral(". Remove any you don’t need.");
}

// With 2 excluded and 0 unsupported windows this gives "2 excluded"; with both counts at 0 it
// returns an empty string.
QString SaveLayoutEditor::exclusionSummary(const CapturePreview &preview)
{
    QStringList parts;
    if (preview.excludedWindowCount > 0) {
        parts.append(QString::number(preview.excludedWindowCount) + QStringLiteral(" excluded"));
    }
    if (preview.unsupportedWindowCount > 0) {
        parts.append(QString::number(preview.unsupportedWindowCount) + QStringLiteral(" skipped"));
    }
    return parts.join(QStringLiteral(" · "));
}

void SaveLayoutEditor::nameEdited(const QString &text)
{
    // Capping calls setText, which fires textChanged again; the guard makes that nested call
    // return, so the outer call refreshes only once.
    if (capping_) {
        return;
    }
    // Length is counted in graphemes and not in UTF-16 units, so a single emoji counts as 1 toward
    // longestName.
    if (GraphemeText::count(text) > longestName) {
        // Cut at a character boundary, so that no emoji or accented letter is split in two.
        const int cursor = nameField_->cursorPosition();
        const QString kept = GraphemeText::leading(text, longestName);
        capping_ = true;
        nameField_->setText(kept);
        // The cursor keeps its place unless it was past the cut, in which case it moves to the end
        // of the kept text.
        nameField_->setCursorPosition(qMin(cursor, int(kept.size())));
        capping_ = false;
    }
    // When the name stops matching any saved layout, the replace choice is dropped, so a later
    // matching name starts with the box unchecked.
    if (!existingLayout()) {
        replaceExisting_ = false;
    }
    refresh();
}

void SaveLayoutEditor::replaceToggled(bool checked)
{
    replaceExisting_ = checked;
    refresh();
}

// Refreshing before the emit disables the button and shows the spinner before the receiver runs.
// The name goes out as typed, untrimmed.
void SaveLayoutEditor::save()
{
    if (!canSave() || isSaving_) {
        return;
    }
    isSaving_ = true;
    errorMessage_.reset();
    // Removes the previous message widget, so a failed retry shows a fresh one.
    setErrorText(std::nullopt);
    refresh();
    emit saveRequested(name(), replaceExisting_);
}

// Clearing isSaving_ lets canSave enable the button again, and setting errorMessage_ makes refresh
// show the error area.
void SaveLayoutEditor::saveFailed(const QString &message)
{
    isSaving_ = false;
    errorMessage_ = message;
    setErrorText(message);
    refresh();
}

// Only ends the saving state; closing the editor is left to the caller.
void SaveLayoutEditor::markSaved()
{
    isSaving_ = false;
    didSave_ = true;
    refresh();
}

// Goes through click, so it takes the same path as a real press, and Qt's click does nothing while
// the button is disabled.
void SaveLayoutEditor::pressSave()
{
    saveButton_->click();
}

void SaveLayoutEditor::pressCancel()
{
    cancelButton_->click();
}

void SaveLayoutEditor::focusName()
{
    nameField_->setFocus(Qt::OtherFocusReason);
}

// Deleting a null errorText_ is a no-op, so this also works before any message has been shown.
void SaveLayoutEditor::setErrorText(const std::optional<QString> &message)
{
    // A new message is a new control, so its details start collapsed again.
    delete errorText_;
    errorText_ = nullptr;
    if (message) {
        errorText_ = new CompactMessage(*message, QStringLiteral("Couldn’t save the layout."));
        errorText_->setObjectName(QStringLiteral("save-layout-error-message"));
        errorText_->setFont(UiFont::callout());
        // A stretch of 1 lets the message take the row's width beside the fixed-size icon.
        errorRow_->addWidget(errorText_, 1);
    }
}

void SaveLayoutEditor::refresh()
{
    // Without a pending capture the waiting page shows, and the form's header, rows and footer
    // keep what they last showed.
    const std::optional<CapturePreview> preview =
        model_ ? model_->windowRequests().pendingCapture : std::nullopt;
    body_->setCurrentWidget(preview ? form_ : waiting_);
    if (preview) {
        windowHeader_->detailLabel()->setText(windowSummary(*preview));
        refreshRows(*preview);
        const QString exclusions = exclusionSummary(*preview);
        exclusionFooter_->setText(exclusions);
        exclusionFooter_->setVisible(!exclusions.isEmpty());
    }

    const std::optional<Layout> existing = existingLayout();
    duplicateWarning_->setVisible(existing.has_value());
    if (existing) {
        duplicateText_->setText(QStringLiteral("A layout named “")
                                + BidiText::isolated(existing->name)
                                + QStringLiteral("” already exists."));
    }
    {
        // The blocker keeps this sync from re-entering replaceToggled and refresh.
        const QSignalBlocker quiet(replaceBox_);
        replaceBox_->setChecked(replaceExisting_);
    }
    errorArea_->setVisible(errorMessage_.has_value());

    // The footer text shows only while a layout of this name exists and the user has chosen to
    // replace it.
    const bool replacing = existing && replaceExisting_;
    replacesText_->setVisible(replacing);
    if (replacing) {
        replacesText_->setText(QStringLiteral("Replaces “") + BidiText::isolated(existing->name)
                               + QStringLiteral("”"));
    }
    saveButton_->setTitle(saveTitle());
    saveSpinner_->setVisible(isSaving_);
    // Enabled last, after isSaving_ and the name have been reflected in the title and spinner.
    saveButton_->setEnabled(canSave());
    fitToContent();
}

// The height stays between min(cap_, minimumWindowHeight) and cap_. With a cap of 500 and a
// minimum of 420 it can range from 420 to 500; with a cap of 300 both bounds are 300 and the
// height does not change.
void SaveLayoutEditor::fitToContent()
{
    // Twice: the first pass may change what the scroll area's content wraps to.
    for (int pass = 0; pass < 2; ++pass) {
        setFixedHeight(NaturalHeight::within(
            this, editorWidth, std::min(cap_, WindowPresenter::minimumWindowHeight), cap_));
    }
}

void SaveLayoutEditor::refreshRows(const CapturePreview &preview)
{
    // A keystroke in the name refreshes without changing the preview, so the rows are not rebuilt
    // and keep their hover and focus.
    if (shownEntries_ == preview.entries && shownDisplays_ == preview.displays) {
        return;
    }
    shownEntries_ = preview.entries;
    shownDisplays_ = preview.displays;
    // Empties the layout of its rows and dividers, taking index 0 until takeAt returns null.
    while (QLayoutItem *item = windowRowsLayout_->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Later: the click that removed a window may still be on its way out of its button.
            widget->hide();
            widget->deleteLater();
        }
        // Frees the layout item itself; the widget it held goes later through deleteLater.
        delete item;
    }
    for (qsizetype i = 0; i < preview.entries.size(); ++i) {
        if (i > 0) {
            // Dividers go only between rows, so n windows get n − 1 dividers.
            windowRowsLayout_->addWidget(new Divider);
        }
        auto *row = new CapturedWindowRow(preview.entries[i], preview.displays, icons_);
        // The row is not removed here; the request goes to the capture coordinator, when its
        // handle is set, and the row disappears once a later refresh sees a preview without it.
        connect(row, &CapturedWindowRow::removeRequested, this, [this](const QUuid &entryID) {
            if (capture_) {
                capture_->removePendingEntry(entryID);
            }
        });
        windowRowsLayout_->addWidget(row);
    }
    // With no entries left, canSave is already false; this text tells the user how to get out of
    // that state.
    if (preview.entries.isEmpty()) {
        auto *none =
            new PlainLabel(QStringLiteral("No windows left. Close this editor and capture again."));
        none->setObjectName(QStringLiteral("no-windows-left"));
        none->setFont(UiFont::subheadline());
        none->setTone(ThemeColor::secondary());
        none->setWordWrap(true);
        windowRowsLayout_->addWidget(none);
    }
}

} // namespace ostrel
