/*
 * Asks Mutter's DisplayConfig for its current state with one blocking call and flattens it into
 * one MutterMonitor per monitor in use. The physical monitors are read first into a table keyed by
 * connector, holding each one's current mode size and display name. Then each logical monitor's
 * position, scale, transform and primary flag are copied onto every member it lists, found in that
 * table by connector. A failed call or a reply of any other shape yields no list at all.
 */
#include "system/gnome/MutterDisplayConfig.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QHash>
#include <QVariantMap>

namespace ostrel::gnome {

namespace {

struct MonitorId {
    QString connector, vendor, product, serial;
};

// Reads one (ssss) structure in its fixed order: connector, vendor, product, serial.
MonitorId readMonitorId(const QDBusArgument &argument)
{
    MonitorId id;
    argument.beginStructure();
    argument >> id.connector >> id.vendor >> id.product >> id.serial;
    argument.endStructure();
    return id;
}

// The size stays 0 by 0 when none of the monitor's modes is marked current.
struct Physical {
    MonitorId id;
    int width = 0;
    int height = 0;
    QString displayName;
};

} // namespace

std::optional<QList<MutterMonitor>> readMutterMonitors(const QDBusConnection &bus,
                                                       const QString &service, int timeoutMs)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(
        service, DisplayConfig::path, DisplayConfig::interface, QStringLiteral("GetCurrentState"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // The reads below assume this exact layout, so a reply with any other signature is refused
    // whole rather than read out of step.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3
        || reply.signature()
            != QLatin1String("ua((ssss)a(siiddada{sv})a{sv})"
                             "a(iiduba(ssss)a{sv})a{sv}")) {
        return std::nullopt;
    }

    // (ssss) a(siiddada{sv}) a{sv}: the monitor, its modes, its properties.
    QHash<QString, Physical> physical;
    const QDBusArgument monitors = reply.arguments().at(1).value<QDBusArgument>();
    monitors.beginArray();
    while (!monitors.atEnd()) {
        Physical monitor;
        monitors.beginStructure();
        monitor.id = readMonitorId(monitors);
        monitors.beginArray();
        while (!monitors.atEnd()) {
            QString mode;
            int width = 0, height = 0;
            double refresh = 0, preferredScale = 0;
            QList<double> scales;
            QVariantMap properties;
            monitors.beginStructure();
            monitors >> mode >> width >> height >> refresh >> preferredScale >> scales
                >> properties;
            monitors.endStructure();
            // Only the mode flagged is-current sets the size; should several carry the flag, the
            // last one read wins.
            if (properties.value(QStringLiteral("is-current")).toBool()) {
                monitor.width = width;
                monitor.height = height;
            }
        }
        monitors.endArray();
        QVariantMap properties;
        monitors >> properties;
        monitors.endStructure();
        monitor.displayName = properties.value(QStringLiteral("display-name")).toString();
        // A second monitor reporting the same connector replaces the first one here.
        physical.insert(monitor.id.connector, monitor);
    }
    monitors.endArray();

    // (iiduba(ssss)a{sv}): where, at which scale and turn, primary, its monitors, properties.
    QList<MutterMonitor> out;
    const QDBusArgument logical = reply.arguments().at(2).value<QDBusArgument>();
    logical.beginArray();
    while (!logical.atEnd()) {
        int x = 0, y = 0;
        double scale = 1.0;
        uint transform = 0;
        bool primary = false;
        logical.beginStructure();
        logical >> x >> y >> scale >> transform >> primary;
        QList<MonitorId> members;
        logical.beginArray();
        while (!logical.atEnd()) {
            members.append(readMonitorId(logical));
        }
        logical.endArray();
        QVariantMap properties;
        logical >> properties;
        logical.endStructure();
        for (const MonitorId &member : std::as_const(members)) {
            // A member whose connector has no physical entry gets the default Physical: an empty
            // name and a zero size.
            const Physical found = physical.value(member.connector);
            MutterMonitor monitor;
            monitor.connector = member.connector;
            monitor.vendor = member.vendor;
            monitor.product = member.product;
            monitor.serial = member.serial;
            monitor.displayName = found.displayName;
            monitor.x = x;
            monitor.y = y;
            monitor.scale = scale;
            monitor.primary = primary;
            // Turned a quarter (transforms 1, 3 and their flipped 5, 7), the mode's sides swap.
            const bool quarter = transform % 2 == 1;
            monitor.pixelWidth = quarter ? found.height : found.width;
            monitor.pixelHeight = quarter ? found.width : found.height;
            out.append(monitor);
        }
    }
    logical.endArray();
    return out;
}

} // namespace ostrel::gnome
