// Enter presses the focused push button as Space does, before the window's own Return (its
// default action) sees the key; where the focus is on anything else, Return stays the window's.
#include "UiTest.h"

#include "ui/panel/ButtonKeys.h"
#include "ui/panel/HoverRowButton.h"
#include "ui/panel/PanelButton.h"
#include "ui/panel/WindowKeys.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

TEST(ButtonKeys, EnterPressesTheFocusedPushButtonAndLeavesTheRestToTheWindow)
{
    ensureUiApplication();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *save = new PanelButton(QStringLiteral("Save"), PanelButton::Look::prominent,
                                 PanelButton::ControlSize::regular);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *row = new HoverRowButton;
    row->setFixedHeight(30);
    auto *box = new QCheckBox(QStringLiteral("Replace"));
    auto *disabled = new PanelButton(QStringLiteral("Later"), PanelButton::Look::bordered,
                                     PanelButton::ControlSize::small);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{field, save, cancel, row, box, disabled}) {
        column->addWidget(widget);
    }
    QString pressed;
    // Each click appends the button's name, so the string shows which buttons fired and in what
    // order; empty means none did.
    const auto record = [&pressed](QAbstractButton *button, const QString &name) {
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [&pressed, name] { pressed += name; });
    };
    record(save, "save");
    record(cancel, "cancel");
    record(row, "row");
    record(disabled, "later");
    // Return that reaches the window's own handler appends "window", telling it apart from a
    // button press.
    WindowKeys::onReturn(&window, [&pressed] { pressed += "window"; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Disabled only after the window is active, so the direct check below meets a disabled button.
    disabled->setEnabled(false);

    struct Case {
        const char *what;
        QWidget *focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString pressed;
    };
    // Push buttons and the row take Return or the keypad's Enter; the field and the check box
    // leave it to the window; with Ctrl neither the button nor the window acts.
    const Case cases[] = {
        {"Return on a panel button", save, Qt::Key_Return, Qt::NoModifier, "save"},
        {"the keypad's Enter", save, Qt::Key_Enter, Qt::KeypadModifier, "save"},
        {"Return on Cancel cancels", cancel, Qt::Key_Return, Qt::NoModifier, "cancel"},
        {"Return on a row", row, Qt::Key_Return, Qt::NoModifier, "row"},
        {"Return in a field is the window's", field, Qt::Key_Return, Qt::NoModifier, "window"},
        {"a check box keeps Return for the window", box, Qt::Key_Return, Qt::NoModifier, "window"},
        {"Ctrl+Return presses nothing", save, Qt::Key_Return, Qt::ControlModifier, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pressed.clear();
        // A tab reason gives keyboard focus, as a user tabbing to the control would.
        c.focus->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.focus->hasFocus());
        // Recorded per case, so a Return that toggles the check box shows as a change.
        const bool wasChecked = box->isChecked();
        QTest::keyClick(c.focus, c.key, c.modifiers);
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(box->isChecked(), wasChecked) << "Return toggles no check box";
    }

    // A disabled button takes no key; held down, Return presses once.
    pressed.clear();
    // Queried directly with a synthetic event, without any focus, to show a disabled button
    // refuses the key.
    EXPECT_FALSE(ButtonKeys::pressesButton(
        disabled, QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier)));
    save->setFocus(Qt::TabFocusReason);
    QTest::keyPress(save, Qt::Key_Return);
    // The fifth argument marks the event as an auto-repeat. Press, repeat and release must still
    // give exactly one "save".
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(save, &repeat);
    QTest::keyRelease(save, Qt::Key_Return);
    EXPECT_EQ(pressed, "save");
}

} // namespace
} // namespace ostrel::test
