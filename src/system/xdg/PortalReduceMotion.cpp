/*
 * Combines two portal settings into one reduce-motion flag. The connection is made before both
 * reads are sent, so their answers and any SettingChanged all pass through apply(). Each answer
 * updates its own optional value and the flag is recomputed; changed is emitted only when the flag
 * differs.
 */
#include "system/xdg/PortalReduceMotion.h"

namespace ostrel {

namespace {

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotionKey = QStringLiteral("reduced-motion");
const QString gnomeInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

} // namespace

PortalReduceMotion::PortalReduceMotion(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , portal_(std::move(bus))
{
    connect(&portal_, &xdg::PortalSettings::valueChanged, this, &PortalReduceMotion::apply);
    portal_.read(appearanceGroup, reducedMotionKey);
    portal_.read(gnomeInterfaceGroup, animationsKey);
}

bool PortalReduceMotion::reduceMotion() const
{
    return value_;
}

QMetaObject::Connection PortalReduceMotion::onChanged(QObject *context,
                                                      std::function<void(bool)> handler)
{
    return connect(this, &PortalReduceMotion::changed, context, std::move(handler));
}

void PortalReduceMotion::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (group == appearanceGroup && key == reducedMotionKey) {
        // 0 is "no preference", 1 "reduced motion".
        bool ok = false;
        const uint preference = value.toUInt(&ok);
        if (!ok) {
            return;
        }
        // Any number other than 1 counts as not asking for reduced motion.
        appearanceReduced_ = preference == 1;
    } else if (group == gnomeInterfaceGroup && key == animationsKey) {
        if (value.metaType() != QMetaType::fromType<bool>()) {
            return;
        }
        animationsEnabled_ = value.toBool();
    } else {
        return;
    }
    const bool reduced =
        appearanceReduced_ ? *appearanceReduced_ : (animationsEnabled_ && !*animationsEnabled_);
    if (reduced != value_) {
        value_ = reduced;
        emit changed(reduced);
    }
}

} // namespace ostrel
