/*
 * Tracks whether the desktop prefers dark. A stated portal color-scheme wins; otherwise the
 * XSETTINGS theme name is judged by isDarkTheme. prefersDark_ caches the last combined answer, so
 * changed is emitted only when that answer moves, whichever source changed.
 */
#include "system/x11/X11Appearance.h"

namespace ostrel::x11 {

namespace {

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

X11Appearance::X11Appearance(QDBusConnection bus, std::shared_ptr<X11Connection> connection,
                             QObject *parent)
    : QObject(parent)
    , portal_(std::move(bus))
    , xsettings_(std::move(connection))
{
    // Seeded before any portal answer exists, so this comes from the theme name alone and gives
    // later comparisons a baseline.
    prefersDark_ = prefersDark();
    connect(&portal_, &xdg::PortalSettings::valueChanged, this, &X11Appearance::apply);
    connect(&xsettings_, &XSettings::changed, this, [this] {
        const std::optional<bool> dark = prefersDark();
        if (dark != prefersDark_) {
            prefersDark_ = dark;
            emit changed();
        }
    });
    portal_.read(appearanceGroup, colorSchemeKey);
}

bool X11Appearance::isDarkTheme(const QString &name)
{
    // Adwaita-dark, Arc-Dark, Yaru-dark, Breeze-Dark, Mint-Y-Dark, BlackMATE, HighContrastInverse…
    return name.contains(QLatin1String("dark"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("black"), Qt::CaseInsensitive)
        || name.contains(QLatin1String("inverse"), Qt::CaseInsensitive);
}

std::optional<bool> X11Appearance::prefersDark() const
{
    // A stated portal preference overrides whatever the theme name suggests.
    if (portalPrefersDark_) {
        return portalPrefersDark_;
    }
    if (const std::optional<QString> theme = xsettings_.themeName()) {
        return isDarkTheme(*theme);
    }
    return std::nullopt;
}

QMetaObject::Connection X11Appearance::onChanged(QObject *context, std::function<void()> handler)
{
    return connect(this, &X11Appearance::changed, context, std::move(handler));
}

void X11Appearance::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group != appearanceGroup || key != colorSchemeKey) {
        return;
    }
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // 1 prefers dark, 2 prefers light; 0 (and anything unknown) states no preference.
    std::optional<bool> dark;
    // Example: 1 gives true and 2 gives false. 0, 3 or a non-numeric value leaves dark empty, so
    // prefersDark falls back to the theme name.
    if (ok && scheme == 1) {
        dark = true;
    } else if (ok && scheme == 2) {
        dark = false;
    }
    portalPrefersDark_ = dark;
    // Compared with the combined answer, not the old portal value. If the portal moves from no
    // preference to light while the theme is a light one, the answer stays false and nothing is
    // emitted.
    if (prefersDark() != prefersDark_) {
        prefersDark_ = prefersDark();
        emit changed();
    }
}

} // namespace ostrel::x11
