/*
 * Builds the About page as a column: an identity block centred between two stretches, and the
 * footer below it. The identity block holds the icon, the name, the version line, the description
 * and the requirements line. The version line comes from the OSTREL_VERSION and
 * OSTREL_BUILD_NUMBER build definitions, with defaults for blank ones. The requirements line is
 * first built from the EWMH desktop text, and setDesktop replaces it later.
 */
#include "ui/windows/AboutSettingsPage.h"

#include "model/AccessTexts.h"
#include "ui/panel/ScreenReader.h"
#include "ui/panel/PlainLabel.h"
#include "ui/panel/Symbols.h"
#include "ui/panel/Theme.h"
#include "ui/panel/UiLog.h"
#include "ui/panel/UiFont.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

namespace ostrel {

namespace {

// The icon's side in points: the label's fixed size and the pixmap's requested size. The fallback
// symbol uses 0.8 of it.
constexpr int iconSide = 76;

// Turns a build definition into text: trimmed, and absent when nothing is left, so versionLine
// falls back to its defaults.
std::optional<QString> definedText(const char *value)
{
    const QString text = QString::fromUtf8(value).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

PlainLabel *centred(const QString &text, const QFont &font, bool secondary)
{
    auto *label = new PlainLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // Only secondary labels get a tone; the others keep the palette's text colour.
    if (secondary) {
        label->setTone(ThemeColor::secondary());
    }
    return label;
}

// The application's own icon, else its window symbol in the accent colour.
QPixmap applicationIcon(const QPalette &palette, qreal ratio)
{
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        // Asked for 76 by 76 points at the screen's device pixel ratio, so the pixmap is sharp on
        // scaled screens.
        QPixmap pixmap = icon.pixmap(QSize(iconSide, iconSide), ratio);
        // An icon that yields no pixmap at this size also falls through to the symbol.
        if (!pixmap.isNull()) {
            return pixmap;
        }
    }
    qCDebug(uiLog, "The application has no icon: the About page draws its window symbol.");
    // 76 × 0.8 = 60.8 points, in the accent colour of the page's palette, which leaves room around
    // the symbol inside the 76-point square.
    return Symbols::pixmap(QStringLiteral("macwindow"), iconSide * 0.8, Theme::accent(palette),
                           ratio);
}

} // namespace

AboutSettingsPage::AboutSettingsPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-about"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(28, 28, 28, 28);
    page->setSpacing(0);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(7);
    // This stretch and the one at the end of the block centre the identity vertically in the space
    // above the footer.
    identity->addStretch(1);
    icon_ = new QLabel;
    icon_->setObjectName(QStringLiteral("about-icon"));
    icon_->setFixedSize(iconSide, iconSide);
    icon_->setAlignment(Qt::AlignCenter);
    // Drawn once, from the palette and pixel ratio the page has while it is built.
    icon_->setPixmap(applicationIcon(palette(), devicePixelRatioF()));
    // Decorative: the name label already says what the icon shows.
    ScreenReader::hide(icon_);
    identity->addWidget(icon_, 0, Qt::AlignHCenter);
    auto *name = centred(QStringLiteral("Ostrel"), UiFont::system(17, QFont::DemiBold), false);
    name->setObjectName(QStringLiteral("about-name"));
    identity->addWidget(name);
    auto *version = centred(currentVersionLine(), UiFont::subheadline(), true);
    version->setObjectName(QStringLiteral("about-version"));
    // Selectable so that the version can be copied.
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    identity->addWidget(version);
    identity->addSpacing(4);
    auto *description = centred(
        QStringLiteral("Save the arrangement of open windows and bring it back when you need it."),
        UiFont::callout(), false);
    description->setObjectName(QStringLiteral("about-description"));
    description->setMaximumWidth(360);
    // Centred by stretches, not by an alignment flag: an aligned item gets its size hint, not its
    // height for the width it is given, and the wrapped description would lose its second line.
    auto *descriptionRow = new QHBoxLayout;
    descriptionRow->setSpacing(0);
    descriptionRow->addStretch(1);
    // The description's stretch of 1000 against the two stretches of 1 gives it nearly all the
    // width, up to its maximum of 360; the stretches share only what is left.
    descriptionRow->addWidget(description, 1000);
    descriptionRow->addStretch(1);
    identity->addLayout(descriptionRow);
    identity->addSpacing(4);
    requirements_ =
        centred(requirementsLine(AccessTexts::ewmh().desktop), UiFont::system(10), true);
    requirements_->setObjectName(QStringLiteral("about-requirements"));
    identity->addWidget(requirements_);
    identity->addStretch(1);
    // A stretch of 1 lets the identity block take the spare height, so the footer sits at the foot
    // of the page.
    page->addLayout(identity, 1);

    auto *footer = centred(
        QStringLiteral("Everything stays on this computer. No account, tracking, or cloud sync."),
        UiFont::subheadline(), true);
    footer->setObjectName(QStringLiteral("about-footer"));
    page->addWidget(footer);
}

QString AboutSettingsPage::versionLine(const std::optional<QString> &version,
                                       const std::optional<QString> &build)
{
    const QString shown =
        version && !version->trimmed().isEmpty() ? *version : QStringLiteral("1.0.0");
    const QString number = build && !build->trimmed().isEmpty() ? *build : QStringLiteral("1");
    return QStringLiteral("Version ") + shown + QStringLiteral(" (") + number + QLatin1Char(')');
}

QString AboutSettingsPage::currentVersionLine()
{
    // Both build definitions must expand to C strings.
    return versionLine(definedText(OSTREL_VERSION), definedText(OSTREL_BUILD_NUMBER));
}

void AboutSettingsPage::setDesktop(const QString &desktop)
{
    requirements_->setText(requirementsLine(desktop));
}

QString AboutSettingsPage::requirementsLine(const QString &desktop)
{
    // buildCpuArchitecture names the processor the program was compiled for, not the running
    // machine's. For example, "X11 desktop with an EWMH window manager" gives "X11 desktop with an
    // EWMH window manager · x86_64".
    return desktop + QStringLiteral(" · ") + QSysInfo::buildCpuArchitecture();
}

} // namespace ostrel
