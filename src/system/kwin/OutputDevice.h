#pragma once

#include "model/RectD.h"

#include <QByteArray>
#include <QString>

namespace ostrel::kwin {

// An output as KWin's output devices describe it (kde_output_device_v2).
struct OutputDevice {
    QString name;
    RectD geometry; // logical
    double scale = 1.0;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    QByteArray edid;
    bool primary = false;
    friend bool operator==(const OutputDevice &, const OutputDevice &) = default;
};

} // namespace ostrel::kwin
