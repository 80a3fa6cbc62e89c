/*
 * Builds the General settings page as one form column. Its sections are the introduction, window
 * access, appearance, restore feedback with its highlight colour, and automation with the layouts
 * linked to a display setup. Each control writes straight to AppModel. The model's session,
 * settings and saved-data signals schedule a refresh. refresh reads the model back into every
 * control, with the toggles' signals blocked, and rebuilds the list of linked layouts through
 * LazyRows. Without a model, the controls write nothing and refresh leaves the controls as they
 * were built.
 */
#include "ui/windows/GeneralSettingsPage.h"

#include "app/AppModel.h"
#include "app/EditCoordinator.h"
#include "app/SessionUpkeep.h"
#include "ui/illustrations/HairlineLayoutsCanvas.h"
#include "ui/illustrations/HairlineRouteIntroduction.h"
#include "ui/panel/FormRowLabel.h"
#include "ui/panel/FormSectionHeader.h"
#include "ui/panel/LazyRows.h"
#include "ui/panel/HighlightColorPicker.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/SegmentedPicker.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/ToggleSwitch.h"
#include "ui/panel/UiFont.h"
#include "ui/windows/FormSection.h"
#include "ui/windows/IntroductionSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The opacity of the colour picker while highlighting is off.
constexpr qreal dimmedOpacity = 0.45;

PlainLabel *secondaryText(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new PlainLabel(text, parent);
    label->setFont(UiFont::subheadline());
    label->setTone(ThemeColor::secondary());
    label->setWordWrap(true);
    return label;
}

// A toggle of the form: its label at the leading edge, the switch at the trailing one.
QWidget *toggleRow(ToggleSwitch *toggle, const QString &title, const QString &subtitle)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(new FormRowLabel(title, subtitle), 1);
    // The switch has no text of its own, so it takes the row's title and subtitle for assistive
    // technology.
    toggle->setAccessibleName(title);
    toggle->setAccessibleDescription(subtitle);
    // The label's stretch of 1 takes the spare width, so the switch keeps its own size at the
    // trailing edge.
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

PanelButton *smallButton(const QString &title, const QString &objectName)
{
    auto *button =
        new PanelButton(title, PanelButton::Look::bordered, PanelButton::ControlSize::small);
    button->setObjectName(objectName);
    return button;
}

// The order of the picker's segments: a segment index from the picker maps into this list, and
// refresh maps back with indexOf. Labels and model values both depend on this one order.
QList<AppearancePreference> appearances()
{
    return {AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark};
}

HairlineRouteIntroduction *introduction()
{
    auto *artwork = new HairlineLayoutsCanvas;
    artwork->setIntensity(0.5);
    artwork->setPaused(false);
    artwork->setShowsReadout(false);
    // Shows the part of the drawing that starts at (50, 60) and is 300 wide and 240 high.
    artwork->setViewBox(QRectF(50, 60, 300, 240));
    return new HairlineRouteIntroduction(
        QStringLiteral("Your Windows, in Place."),
        QStringLiteral("Save your workspace and bring it back when you need it."), 160, 144, 0, 0,
        artwork);
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(const ViewEnvironment &environment, QWidget *parent)
    : QWidget(parent)
    , model_(environment.model)
    , edits_(environment.edits)
    , session_(environment.session)
{
    setObjectName(QStringLiteral("settings-general"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *form = new FormColumn;
    form->addSection(new IntroductionSection(introduction(), environment));
    form->addSection(buildAccessSection());
    form->addSection(buildAppearanceSection());
    form->addSection(buildFeedbackSection());
    form->addSection(buildAutomationSection());
    column->addWidget(form);

    if (model_) {
        for (auto signal :
             {&AppModel::sessionChanged, &AppModel::settingsChanged, &AppModel::savedDataChanged}) {
            // Each of the three signals only schedules a refresh instead of refreshing at once.
            connect(model_, signal, this, [this] { nextRefresh_.schedule(); });
        }
    }
    // Fills every control from the model once, before any signal arrives.
    refresh();
}

QString GeneralSettingsPage::appearanceLabel(AppearancePreference appearance)
{
    switch (appearance) {
    case AppearancePreference::system:
        return QStringLiteral("Match the System");
    case AppearancePreference::light:
        return QStringLiteral("Light");
    case AppearancePreference::dark:
        return QStringLiteral("Dark");
    }
    // Reached only for a value outside the three cases; that value gets an empty label.
    return {};
}

QString GeneralSettingsPage::colorSubtitle(HighlightColor color)
{
    // For a colour whose label is "Blue", this gives "The blue rim shown after a restore."
    return QStringLiteral("The ") + label(color).toLower()
        + QStringLiteral(" rim shown after a restore.");
}

QWidget *GeneralSettingsPage::buildAccessSection()
{
    auto *section = new FormSection(
        new FormSectionHeader(QStringLiteral("Window Access"),
                              QStringLiteral("Ostrel needs access to read and move windows.")));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(9);
    // The trusted look, until refresh sets the look that matches the model.
    shield_ = new SymbolView(QStringLiteral("checkmark.shield.fill"), 17);
    shield_->setObjectName(QStringLiteral("access-shield"));
    line->addWidget(shield_, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    accessTitle_ = new PlainLabel;
    accessTitle_->setObjectName(QStringLiteral("access-title"));
    texts->addWidget(accessTitle_);
    // Access is no permission a user grants here: on X11 it is there while a window manager that
    // Ostrel can read and move windows through runs. Nothing can be opened or asked for, so
    // Recheck is the one button; what access means is said in the desktop's words.
    accessDetail_ = secondaryText({});
    accessDetail_->setObjectName(QStringLiteral("access-detail"));
    texts->addWidget(accessDetail_);
    // At least 10 between the texts and the buttons.
    texts->setContentsMargins(0, 0, 1, 0);
    line->addLayout(texts, 1);
    auto *recheck = smallButton(QStringLiteral("Recheck"), QStringLiteral("access-recheck"));
    line->addWidget(recheck, 0, Qt::AlignVCenter);
    section->addRow(row);

    connect(recheck, &PanelButton::clicked, this, [this] {
        if (session_) {
            // Nothing waits for the result here: the page changes only when the model reports and
            // a refresh follows.
            session_->refreshPermission(false);
        }
    });
    return section;
}

QWidget *GeneralSettingsPage::buildAppearanceSection()
{
    auto *section = new FormSection(
        new FormSectionHeader(QStringLiteral("Appearance"),
                              QStringLiteral("Match the System, or keep Ostrel light or dark.")));
    QStringList labels;
    for (AppearancePreference appearance : appearances()) {
        labels.append(appearanceLabel(appearance));
    }
    appearance_ = new SegmentedPicker(QStringLiteral("Appearance"), labels, 330);
    appearance_->setObjectName(QStringLiteral("appearance-picker"));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    // The stretch pushes the picker to the trailing edge.
    line->addStretch(1);
    line->addWidget(appearance_, 0, Qt::AlignVCenter);
    section->addRow(row);
    connect(appearance_, &SegmentedPicker::chosen, this, [this](int index) {
        // An index that is not a segment (for example, -1) writes nothing.
        if (model_ && index >= 0 && index < appearances().size()) {
            model_->setAppearance(appearances()[index]);
        }
    });
    return section;
}

QWidget *GeneralSettingsPage::buildFeedbackSection()
{
    auto *section = new FormSection(
        new FormSectionHeader(QStringLiteral("Feedback"),
                              QStringLiteral("Show a short confirmation after a manual restore.")));
    flash_ = new ToggleSwitch;
    flash_->setObjectName(QStringLiteral("highlight-restored-windows"));
    section->addRow(
        toggleRow(flash_, QStringLiteral("Highlight restored windows"),
                  QStringLiteral("Show a brief rim around every window that was put back.")));
    // Toggled, not clicked: assistive technology checks a box without clicking it. The page's
    // own refresh sets the switch with its signals blocked.
    connect(flash_, &QAbstractButton::toggled, this, [this](bool on) {
        if (model_) {
            model_->setRestoreFlashEnabled(on);
        }
    });

    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    colorLabel_ =
        new FormRowLabel(QStringLiteral("Highlight color"), colorSubtitle(HighlightColor::blue));
    line->addWidget(colorLabel_, 1, Qt::AlignVCenter);
    colors_ = new HighlightColorPicker(HighlightColor::blue);
    line->addWidget(colors_, 0, Qt::AlignVCenter);
    section->addRow(row);
    connect(colors_, &HighlightColorPicker::picked, this, [this](HighlightColor color) {
        if (model_) {
            model_->setHighlightColor(color);
        }
    });
    return section;
}

QWidget *GeneralSettingsPage::buildAutomationSection()
{
    auto *section = new FormSection(new FormSectionHeader(
        QStringLiteral("Automation"),
        QStringLiteral("Restore a linked layout when displays change or the computer wakes."),
        QStringLiteral("Automation runs only when the current displays match the setup linked to a "
                       "layout. Link one in Layout Details → Automation.")));
    automation_ = new ToggleSwitch;
    automation_->setObjectName(QStringLiteral("restore-automatically"));
    section->addRow(toggleRow(automation_, QStringLiteral("Restore automatically"),
                              QStringLiteral("Only for layouts linked to a display setup.")));
    // Toggled, not clicked: assistive technology checks a box without clicking it. The page's
    // own refresh sets the switch with its signals blocked.
    connect(automation_, &QAbstractButton::toggled, this, [this](bool on) {
        if (model_) {
            model_->setAutomationEnabled(on);
        }
    });

    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    noLinked_ = secondaryText(QStringLiteral("No layouts linked yet."));
    noLinked_->setObjectName(QStringLiteral("no-linked-layouts"));
    bodyColumn->addWidget(noLinked_);
    linked_ = new QWidget;
    linked_->setObjectName(QStringLiteral("linked-layouts"));
    linkedRows_ = new QVBoxLayout(linked_);
    linkedRows_->setContentsMargins(0, 0, 0, 0);
    linkedRows_->setSpacing(8);
    bodyColumn->addWidget(linked_);
    section->addRow(body);
    return section;
}

void GeneralSettingsPage::refresh()
{
    if (!model_) {
        return;
    }
    // Trust decides the shield's symbol and colour and the title; the detail with the access
    // meaning is shown only while access is missing.
    const bool trusted = model_->session().permissionTrusted;
    shield_->setName(trusted ? QStringLiteral("checkmark.shield.fill")
                             : QStringLiteral("exclamationmark.shield.fill"));
    shield_->setColour(trusted ? ThemeColor::success() : ThemeColor::warning());
    accessTitle_->setText(trusted ? QStringLiteral("Access granted")
                                  : QStringLiteral("Access needed"));
    accessDetail_->setText(model_->session().access.meaning);
    accessDetail_->setVisible(!trusted);

    // indexOf gives -1 for an appearance that is not in the list, and the picker receives -1.
    appearance_->setCurrentIndex(int(appearances().indexOf(model_->settings().appearance)));

    const bool flash = model_->settings().restoreFlashEnabled;
    {
        // The blocker lasts only to the closing brace. Without it, setChecked would emit toggled
        // and write the same value back to the model.
        const QSignalBlocker quiet(flash_);
        flash_->setChecked(flash);
    }
    // The subtitle and the selection follow the model's colour even while the picker is off.
    colorLabel_->setSubtitle(colorSubtitle(model_->settings().highlightColor));
    colors_->setSelection(model_->settings().highlightColor);
    // With highlighting off, the picker is disabled and drawn at 0.45 opacity.
    colors_->setEnabled(flash);
    colors_->setOpacity(flash ? 1.0 : dimmedOpacity);

    {
        const QSignalBlocker quiet(automation_);
        automation_->setChecked(model_->settings().automationEnabled);
    }
    // Called only after the null check above, because refreshLinked uses model_ without checking
    // it.
    refreshLinked();
}

void GeneralSettingsPage::refreshLinked()
{
    // Takes out and deletes the previous rows. A spacer item has no widget, and deleting a null
    // pointer does nothing.
    while (QLayoutItem *item = linkedRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Rows are made later, by index, from this copy, so it must be complete before the LazyRows
    // below is created.
    linkedLayouts_.clear();
    for (const Layout &layout : model_->savedData().layouts) {
        // Only the link counts: a layout keeps its signature whatever its own switch says.
        if (layout.automationTopologySignature) {
            linkedLayouts_.append(layout);
        }
    }
    if (!linkedLayouts_.isEmpty()) {
        LazyRows::Source source;
        // Each row is made on demand by linkedRow from its index into linkedLayouts_.
        source.make = [this](int index) { return linkedRow(index); };
        auto *rows = new LazyRows(std::move(source), int(linkedLayouts_.size()), 8);
        linkedRows_->addWidget(rows);
        rows->fill();
    }
    // Exactly one of the empty text and the list is visible.
    noLinked_->setVisible(linkedLayouts_.isEmpty());
    linked_->setVisible(!linkedLayouts_.isEmpty());
}

QWidget *GeneralSettingsPage::linkedRow(int index) const
{
    // index must lie within linkedLayouts_; the row reads the copy, not the model.
    const Layout &layout = linkedLayouts_[index];
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("linked-layout"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto *symbol =
        new SymbolView(QStringLiteral("display"), 12, QFont::Normal, ThemeColor::secondary());
    // A fixed width lines up the names of all rows.
    symbol->setFixedWidth(16);
    line->addWidget(symbol, 0, Qt::AlignVCenter);
    auto *name = new PlainLabel(layout.name);
    name->setObjectName(QStringLiteral("linked-layout-name"));
    line->addWidget(name, 1);
    // Without the edit coordinator, the description is empty.
    auto *description = secondaryText(edits_ ? edits_->automationDescription(layout) : QString());
    description->setObjectName(QStringLiteral("linked-layout-description"));
    // Kept to one line beside the name, so the row does not grow taller.
    description->setWordWrap(false);
    line->addWidget(description, 0, Qt::AlignVCenter);
    return row;
}

qreal GeneralSettingsPage::colorPickerOpacity() const
{
    // Reports the opacity the picker was last given, 1.0 or 0.45.
    return colors_->opacity();
}

QStringList GeneralSettingsPage::linkedRows() const
{
    QStringList rows;
    // Lists only the row widgets that exist under linked_, each as "name · description". Each row
    // is expected to contain both labels.
    for (QWidget *row : linked_->findChildren<QWidget *>(QStringLiteral("linked-layout"))) {
        rows.append(
            row->findChild<QLabel *>(QStringLiteral("linked-layout-name"))->text()
            + QStringLiteral(" · ")
            + row->findChild<QLabel *>(QStringLiteral("linked-layout-description"))->text());
    }
    return rows;
}

} // namespace ostrel
