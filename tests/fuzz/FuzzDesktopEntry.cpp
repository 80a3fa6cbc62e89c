// A desktop entry file: text that any installed package or the user may have written.
#include "system/xdg/DesktopEntryFile.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const ostrel::xdg::DesktopEntryFile entry = ostrel::xdg::DesktopEntryFile::parse(bytes);
    for (const QString &locale : {QStringLiteral("de_DE"), QString()}) {
        (void)entry.localizedName(locale);
    }
    return 0;
}
