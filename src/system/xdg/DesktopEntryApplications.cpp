/*
 * Presents desktop entries as installed applications: applications lists the entries a menu shows,
 * sorted by name, and identify names the application of one entry file through entryAt.
 */
#include "system/xdg/DesktopEntryApplications.h"

#include <QFileInfo>

#include <algorithm>

namespace ostrel::xdg {

namespace {

InstalledApplication installed(const DesktopEntries::Application &entry)
{
    return {entry.id, entry.name, entry.icon, entry.path};
}

// What a list of applications is sorted by: the name, or the file's name where it has none.
QString sortName(const InstalledApplication &application)
{
    // A blank name falls back to the file name: "/usr/share/applications/foo.bar.desktop" sorts as
    // "foo.bar".
    const QString name = application.name.trimmed();
    return name.isEmpty() ? QFileInfo(application.location).completeBaseName() : name;
}

} // namespace

DesktopEntryApplications::DesktopEntryApplications(QStringList dataDirs,
                                                   std::optional<QStringList> currentDesktops)
    : entries_(std::move(dataDirs), std::move(currentDesktops))
{
}

QList<InstalledApplication> DesktopEntryApplications::applications()
{
    QList<InstalledApplication> found;
    for (const DesktopEntries::Application &entry : entries_.applications()) {
        found.append(installed(entry));
    }
    // Names are lowered before the locale-aware comparison; the stable sort keeps equal names in
    // the order they were found.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return QString::localeAwareCompare(sortName(a).toLower(), sortName(b).toLower()) < 0;
    });
    return found;
}

std::optional<InstalledApplication> DesktopEntryApplications::identify(const QString &location)
{
    // Reads the file at this location directly rather than looking it up in the index.
    const std::optional<DesktopEntries::Application> entry = entries_.entryAt(location);
    if (!entry) {
        return std::nullopt;
    }
    return installed(*entry);
}

} // namespace ostrel::xdg
