#include "system/xdg/Edid.h"

#include <QDir>
#include <QFile>

namespace ostrel::xdg {

std::optional<Edid> parseEdid(const QByteArray &bytes)
{
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    if (bytes.size() < 128 || !bytes.startsWith(header)) {
        return std::nullopt;
    }
    const auto byte = [&](int i) { return quint32(quint8(bytes[i])); };
    Edid edid;
    edid.manufacturer = (byte(8) << 8) | byte(9);
    edid.product = byte(10) | (byte(11) << 8);
    edid.serial = byte(12) | (byte(13) << 8) | (byte(14) << 16) | (byte(15) << 24);
    for (int offset = 54; offset <= 108; offset += 18) {
        // A display descriptor starts with a zero pixel clock; tag 0xFC is the monitor name.
        if (byte(offset) == 0 && byte(offset + 1) == 0 && byte(offset + 3) == 0xFC) {
            QByteArray name = bytes.mid(offset + 5, 13);
            const int newline = name.indexOf('\n');
            if (newline >= 0) {
                name.truncate(newline);
            }
            edid.name = QString::fromLatin1(name).trimmed();
            break;
        }
    }
    return edid;
}

DisplayIdentity displayIdentity(const std::optional<Edid> &edid, quint32 unit)
{
    if (!edid) {
        return DisplayIdentity{0, 0, 0, unit};
    }
    return DisplayIdentity{edid->manufacturer, edid->product, edid->serial, unit};
}

QByteArray connectorEdid(const QString &connector, const QString &drmFolder)
{
    if (connector.isEmpty() || connector.contains(QLatin1Char('/'))) {
        return {};
    }
    const QDir folder(drmFolder);
    // "card0-DP-1", "card1-DP-1": the connector's name is unique across the cards.
    const QStringList found = folder.entryList({QStringLiteral("card*-") + connector},
                                               QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : found) {
        // "card0-DP-1" for the connector "1" would also match "card*-1"; the card part holds
        // no dash.
        if (name.indexOf(QLatin1Char('-')) != name.size() - connector.size() - 1) {
            continue;
        }
        QFile file(folder.filePath(name + QStringLiteral("/edid")));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // A base block and its extensions; nothing real is larger.
        const QByteArray bytes = file.read(32768);
        if (!bytes.isEmpty()) {
            return bytes;
        }
    }
    return {};
}

} // namespace ostrel::xdg
