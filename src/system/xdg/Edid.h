#pragma once

#include "model/DisplayIdentity.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace ostrel::xdg {

// The identity a monitor reports in its EDID block: manufacturer id (the three-letter code as
// its packed big-endian 16-bit number), product code, serial number, and the monitor name from
// the name descriptor when there is one.
struct Edid {
    quint32 manufacturer = 0;
    quint32 product = 0;
    quint32 serial = 0;
    QString name;
    friend bool operator==(const Edid &, const Edid &) = default;
};

// Absent for anything that is not a base EDID block (too short, wrong header).
std::optional<Edid> parseEdid(const QByteArray &bytes);

// A display's identity as every backend derives it, so that a layout saved in one session
// restores in another on the same monitors: vendor, product and serial from the EDID, the unit
// being the display's place in the list; 0-0 with the unit without an EDID, so that two such
// displays still differ.
DisplayIdentity displayIdentity(const std::optional<Edid> &edid, quint32 unit);

// The EDID the kernel read from the monitor on a connector ("DP-1"): the `edid` file of the
// connector's folder ("card0-DP-1") in `drmFolder`. Empty when there is none (no monitor, no
// such connector, a virtual output).
QByteArray connectorEdid(const QString &connector,
                         const QString &drmFolder = QStringLiteral("/sys/class/drm"));

} // namespace ostrel::xdg
