#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

#include <optional>

namespace ostrel::gnome {

// One monitor in use, as Mutter's org.gnome.Mutter.DisplayConfig describes it.
struct MutterMonitor {
    QString connector;
    // What Mutter read from the monitor's EDID (or made up for a virtual one).
    QString vendor;
    QString product;
    QString serial;
    QString displayName;
    // Where its logical monitor stands (Mutter's stage coordinates) and at which scale.
    int x = 0;
    int y = 0;
    double scale = 1.0;
    bool primary = false;
    // The current mode, in the monitor's own pixels as it is turned.
    int pixelWidth = 0;
    int pixelHeight = 0;

    friend bool operator==(const MutterMonitor &, const MutterMonitor &) = default;
};

// The monitors in use now, each once (a mirrored logical monitor gives each of its monitors);
// absent when Mutter did not answer within `timeoutMs`. `service` is the connection asked
// (DisplayConfig::service, or the unique name of the Shell that owns it). Any thread.
std::optional<QList<MutterMonitor>> readMutterMonitors(const QDBusConnection &bus,
                                                       const QString &service, int timeoutMs);

namespace DisplayConfig {
inline const QString service = QStringLiteral("org.gnome.Mutter.DisplayConfig");
inline const QString path = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
inline const QString interface = QStringLiteral("org.gnome.Mutter.DisplayConfig");
} // namespace DisplayConfig

} // namespace ostrel::gnome
