/*
 * Tests the General page of the settings window: the access row, the appearance picker, the
 * restore-rim switch and its colours, the banner for a setting that could not be saved, and the
 * list of linked layouts. The SettingsFixture base starts the model and opens the settings view,
 * and the helpers here find the page and its parts by object name. Each change is made through the
 * page's controls or their accessible action. It is then checked in the model's settings, in the
 * value QSettings stored, and in what the widgets show.
 */
#include "SettingsFixture.h"
#include "Child.h"
#include "Screenshots.h"

#include "ui/panel/HighlightColorPicker.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/SegmentedPicker.h"
#include "ui/panel/SymbolView.h"
#include "ui/panel/Theme.h"
#include "ui/panel/ToggleSwitch.h"
#include "ui/windows/DecisionWindows.h"
#include "ui/windows/GeneralSettingsPage.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace ostrel::test {
namespace {

// Reads the value stored under this organization and application as a string, such as "dark" or
// "false"; a missing key gives an empty string.
QString storedSetting(const QString &key)
{
    return QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel")).value(key).toString();
}

// Runs a control's one accessible action, as a screen reader or the outside test does: checking
// a radio button or a check box is no click.
void act(QWidget *control)
{
    // The ASSERT_ macros return from this helper only; the calling test goes on, with the failure
    // recorded.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_FALSE(actions->actionNames().isEmpty());
    // Runs the first named action, which for these controls is expected to be the only one.
    actions->doAction(actions->actionNames().first());
}

class SettingsGeneralTest : public SettingsTest {
protected:
    GeneralSettingsPage *page() const
    {
        return child<GeneralSettingsPage>(view(), "settings-general");
    }
    SymbolView *shield() const { return part<SymbolView>("access-shield"); }
    QString accessTitle() const { return part<QLabel>("access-title")->text(); }
    bool accessDetailShown() const { return shown(part<QLabel>("access-detail")); }
    // Collects the text of every row subtitle on the page, so a test can look for one sentence
    // with contains() without knowing which row holds it.
    QStringList subtitles() const
    {
        QStringList texts;
        for (const QLabel *subtitle : page()->findChildren<QLabel *>("form-row-subtitle")) {
            texts.append(subtitle->text());
        }
        return texts;
    }
};

TEST_F(SettingsGeneralTest, TheAccessRowFollowsTheTrustAndRechecks)
{
    startSettings();
    open();
    EXPECT_EQ(child<SettingsTabBar>(view(), "settings-tabs")->currentIndex(),
              int(SettingsView::general));
    // With access trusted, the shield is the check symbol in the success colour, and the detail
    // line is hidden.
    EXPECT_EQ(shield()->name(), "checkmark.shield.fill");
    EXPECT_EQ(shield()->colour(), ThemeColor::success());
    EXPECT_EQ(accessTitle(), "Access granted");
    EXPECT_FALSE(accessDetailShown());
    EXPECT_TRUE(shown(part("access-recheck")));
    // On X11 there is no settings pane to open and nothing to ask for: Recheck is all there is.
    EXPECT_EQ(page()->findChild<QWidget *>("access-open-settings"), nullptr);
    // Recheck is the only PanelButton on the page.
    EXPECT_EQ(page()->findChildren<PanelButton *>().size(), 1);

    // The desktop takes the access away; "Recheck" reads it again without asking.
    desktop.setTrusted(false);
    part<PanelButton>("access-recheck")->click();
    // Recheck reads the trust again and finishes later, hence the wait on the model before the row
    // is read.
    ASSERT_TRUE(waitUntil([&] { return !model->session().permissionTrusted; }));
    settle();
    EXPECT_EQ(shield()->name(), "exclamationmark.shield.fill");
    EXPECT_EQ(shield()->colour(), ThemeColor::warning());
    EXPECT_EQ(accessTitle(), "Access needed");
    // The detail line shows only while access is missing; Recheck stays enabled so access can be
    // read again.
    EXPECT_TRUE(accessDetailShown());
    EXPECT_EQ(part<QLabel>("access-detail")->text(),
              "Access means a window manager that supports EWMH is running.");
    EXPECT_TRUE(part("access-recheck")->isEnabled());
}

TEST_F(SettingsGeneralTest, TheAppearanceIsStoredAndRepaintsOpenWindowsAtOnce)
{
    startSettings();
    registerDecisionWindows(*presenter, settingsEnvironment());
    // The chooser is opened first, so the test can see that a window outside the settings repaints
    // too.
    presenter->showChooser();
    QWidget *chooser =
        presenter->window(QString(WindowID::chooser))->findChild<QWidget *>("chooser-window");
    ASSERT_NE(chooser, nullptr);
    open();
    SegmentedPicker *picker = child<SegmentedPicker>(page(), "appearance-picker");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(child<QRadioButton>(picker, "segment-0")->text(), "Match the System");
    EXPECT_EQ(child<QRadioButton>(picker, "segment-1")->text(), "Light");
    EXPECT_EQ(child<QRadioButton>(picker, "segment-2")->text(), "Dark");
    EXPECT_EQ(picker->accessibleName(), "Appearance");
    // 330 wide, or wider where a label needs it: every label shows whole.
    EXPECT_GE(picker->width(), 330);
    for (QRadioButton *segment : picker->findChildren<QRadioButton *>()) {
        // Each segment must be at least as wide as its label's text advance, or the label would be
        // cut.
        EXPECT_GE(segment->width(), segment->fontMetrics().horizontalAdvance(segment->text()))
            << segment->text().toStdString();
    }
    // Index 0, "Match the System", is the choice before anything has been stored.
    EXPECT_EQ(picker->currentIndex(), 0);

    child<QRadioButton>(picker, "segment-2")->click();
    // One click changes three things without reopening anything: the model's setting, the stored
    // value, and the palettes of both the settings view and the chooser.
    EXPECT_EQ(model->settings().appearance, AppearancePreference::dark);
    EXPECT_EQ(storedSetting("appearance"), "dark");
    EXPECT_TRUE(Theme::isDark(view()->palette()));
    EXPECT_TRUE(Theme::isDark(chooser->palette()));

    child<QRadioButton>(picker, "segment-1")->click();
    EXPECT_EQ(storedSetting("appearance"), "light");
    EXPECT_FALSE(Theme::isDark(view()->palette()));
    EXPECT_FALSE(Theme::isDark(chooser->palette()));

    // A window opened later shows the stored choice.
    close();
    open();
    // Index 1 is "Light", the last value stored before the window closed.
    EXPECT_EQ(child<SegmentedPicker>(page(), "appearance-picker")->currentIndex(), 1);

    // Assistive technology chooses too; the model's own change only shows.
    act(child<QRadioButton>(child<SegmentedPicker>(page(), "appearance-picker"), "segment-2"));
    EXPECT_EQ(storedSetting("appearance"), "dark");
    // Setting the model directly moves the picker back to index 0, and the stored value then reads
    // "system" as well.
    model->setAppearance(AppearancePreference::system);
    settle();
    EXPECT_EQ(child<SegmentedPicker>(page(), "appearance-picker")->currentIndex(), 0);
    EXPECT_EQ(storedSetting("appearance"), "system");
}

TEST_F(SettingsGeneralTest, TheRimSwitchDimsTheColourPickerWhichStillNamesItsColour)
{
    startSettings();
    open();
    ASSERT_NE(child<HighlightColorPicker>(page(), "highlight-color-picker"), nullptr);
    EXPECT_TRUE(child<ToggleSwitch>(page(), "highlight-restored-windows")->isChecked());
    EXPECT_TRUE(child<HighlightColorPicker>(page(), "highlight-color-picker")->isEnabled());
    // With the rim switch on, the colour picker is enabled and fully opaque.
    EXPECT_EQ(page()->colorPickerOpacity(), 1.0);

    child<QAbstractButton>(page(), "highlight-color-graphite")->click();
    settle();
    EXPECT_EQ(model->settings().highlightColor, HighlightColor::graphite);
    EXPECT_EQ(storedSetting("highlightColor"), "graphite");
    EXPECT_TRUE(child<QAbstractButton>(page(), "highlight-color-graphite")->isChecked());
    EXPECT_FALSE(child<QAbstractButton>(page(), "highlight-color-blue")->isChecked());
    // The row's subtitle names the chosen colour.
    EXPECT_TRUE(subtitles().contains("The graphite rim shown after a restore."));

    child<ToggleSwitch>(page(), "highlight-restored-windows")->click();
    settle();
    EXPECT_FALSE(model->settings().restoreFlashEnabled);
    EXPECT_EQ(storedSetting("restoreFlashEnabled"), "false");
    EXPECT_FALSE(child<HighlightColorPicker>(page(), "highlight-color-picker")->isEnabled());
    // Turning the rim off stores "false", disables the picker and dims it to 0.45 opacity.
    EXPECT_DOUBLE_EQ(page()->colorPickerOpacity(), 0.45);
    child<QAbstractButton>(page(), "highlight-color-red")->click();
    // A click on a colour of the disabled picker changes nothing: graphite stays chosen, checked
    // and named in the subtitle.
    EXPECT_EQ(model->settings().highlightColor, HighlightColor::graphite);
    settle();
    EXPECT_TRUE(subtitles().contains("The graphite rim shown after a restore."));
    EXPECT_TRUE(child<QAbstractButton>(page(), "highlight-color-graphite")->isChecked());
}

// A setting that could not be written is said on every page, above it, until a later change
// reaches the file: it used to be lost without a word when the program ended.
TEST_F(SettingsGeneralTest, ASettingThatCannotBeSavedIsSaidOnEveryPageUntilOneIs)
{
    startSettings();
    open();
    // Finds the settings file through the same organization and application names that the code
    // under test uses.
    const QString file = QSettings(QStringLiteral("Ostrel"), QStringLiteral("Ostrel")).fileName();
    const QByteArray name = QFile::encodeName(file);
    EXPECT_FALSE(shown(part("settings-problem")));

    ::remove(name.constData());
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
    // The toggle still changes the model while the write fails, and the problem text names the
    // settings file through "%1".
    child<ToggleSwitch>(page(), "highlight-restored-windows")->click();
    settle();
    const QString problem =
        QStringLiteral("The change holds until Ostrel quits, but it couldn’t be saved in “%1”: it "
                       "is not a regular file.")
            .arg(file);
    EXPECT_FALSE(model->settings().restoreFlashEnabled);
    EXPECT_EQ(model->storageStatus().settingsProblem, problem);
    EXPECT_TRUE(shown(part("settings-problem")));
    EXPECT_EQ(part<QLabel>("settings-problem-text")->text(), problem);
    renderToPng(view(), "settings-problem");
    // The banner also shows on the shortcuts page, since the problem belongs to the whole window.
    view()->showPage(SettingsView::shortcuts);
    settle();
    EXPECT_TRUE(shown(part("settings-problem")));

    // With the FIFO gone, the next toggle writes a regular file. That clears the problem, hides
    // the banner and stores "true".
    ASSERT_EQ(::remove(name.constData()), 0);
    view()->showPage(SettingsView::general);
    settle();
    child<ToggleSwitch>(page(), "highlight-restored-windows")->click();
    settle();
    EXPECT_EQ(model->storageStatus().settingsProblem, std::nullopt);
    EXPECT_FALSE(shown(part("settings-problem")));
    EXPECT_EQ(storedSetting("restoreFlashEnabled"), "true");
}

TEST_F(SettingsGeneralTest, LinkedLayoutsAreThoseWithASignatureWhateverTheirSwitch)
{
    startSettings();
    addApplication("org.example.Editor", "Editor", {{100, 100, 600, 400}});
    open();
    // The automation switch starts off, and with no layout linked, the empty text is shown.
    EXPECT_FALSE(child<ToggleSwitch>(page(), "restore-automatically")->isChecked());
    EXPECT_TRUE(shown(part("no-linked-layouts")));
    EXPECT_EQ(part<QLabel>("no-linked-layouts")->text(), "No layouts linked yet.");

    // The switch alone links nothing. Assistive technology turns it on, as a click does.
    act(child<ToggleSwitch>(page(), "restore-automatically"));
    settle();
    EXPECT_TRUE(model->settings().automationEnabled);
    EXPECT_EQ(storedSetting("automationEnabled"), "true");
    child<ToggleSwitch>(page(), "restore-automatically")->click();
    settle();
    EXPECT_FALSE(model->settings().automationEnabled);
    child<ToggleSwitch>(page(), "restore-automatically")->click();
    settle();
    EXPECT_TRUE(model->settings().automationEnabled);
    EXPECT_TRUE(shown(part("no-linked-layouts")));

    // The name holds markup, to show it is listed as plain text. "Unlinked" is saved only to prove
    // that an unlinked layout is left out.
    const Layout here = saveCurrentWindows("Here <b>&amp;</b>");
    saveCurrentWindows("Unlinked");
    const Layout elsewhere = saveCurrentWindows("Elsewhere");
    // Links "Here" to the current displays.
    ASSERT_EQ(await(edits().associateAutomation(here.id)), std::nullopt);
    // Linked on another setup, then its own switch turned off: still listed, by its signature.
    execute(
        QStringLiteral(
            "UPDATE layouts SET automation_enabled = 0, automation_topology_signature = 'other' "
            "WHERE id = '%1'")
            .arg(elsewhere.id.toString(QUuid::WithoutBraces).toUpper()));
    // A rename loads the layouts again.
    ASSERT_EQ(await(edits().renameLayout(elsewhere.id, "Away")), std::nullopt);
    // Turning the global switch off removes neither entry: both rows are listed by their signature
    // alone.
    model->setAutomationEnabled(false);
    settle();
    EXPECT_FALSE(shown(part("no-linked-layouts")));
    // Each row pairs the name with where it is linked. "Elsewhere" shows under its new name,
    // "Away".
    EXPECT_EQ(page()->linkedRows(),
              (QStringList{"Here <b>&amp;</b> · Linked to these displays",
                           "Away · Linked to another display setup"}));
    const QLabel *name = page()->findChild<QLabel *>("linked-layout-name");
    // Plain text format keeps a user's name from being read as markup.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace ostrel::test
