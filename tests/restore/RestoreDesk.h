/*
 * Test fixture that owns a fake desktop and the window, display and restore services wired to it,
 * so restore tests drive RestoreService end to end. The constructor installs two screens.
 * addWindow opens windows, and entry and layout build saved data against the displays connected
 * now. restore and undo run the service to completion through await and record every progress
 * report. Members are initialized in declaration order, so desktop exists before the services that
 * take its backend.
 */
#pragma once

#include "Await.h"
#include "TestApplication.h"
#include "model/Layout.h"
#include "platform/DisplayService.h"
#include "platform/WindowService.h"
#include "restore/RestoreService.h"
#include "system/AXAttribute.h"
#include "system/fake/FakeDesktop.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

namespace ostrel::test {

// A fake desktop with two displays side by side and the services a restore stands on. The
// primary display "Main" has a 25 pt panel at its top; "Side" lies to its right.
class RestoreDesk {
public:
    static constexpr RectD mainFrame{0, 0, 1920, 1080};
    // Main's visible frame starts 25 pt down and is 25 pt shorter than its frame; relative frames
    // saved on Main resolve against it.
    static constexpr RectD mainVisible{0, 25, 1920, 1055};
    static constexpr RectD sideFrame{1920, 0, 1280, 1024};

    RestoreDesk()
    {
        ensureApplication();
        desktop.setScreens({screen(1, QStringLiteral("Main"), mainFrame, mainVisible),
                            screen(2, QStringLiteral("Side"), sideFrame, sideFrame)},
                           1);
    }

    // The identity differs between screens only in its third number, the serial, which mainKey and
    // sideKey repeat as 1-1-1 and 1-1-2; pixel size equals point size.
    static Screen screen(quint32 serial, const QString &name, RectD frame, RectD visible)
    {
        Screen s;
        s.displayNumber = serial;
        s.name = name;
        s.frame = frame;
        s.visibleFrame = visible;
        s.identity = DisplayIdentity{1, 1, serial, 0};
        s.pixelWidth = qint64(frame.width);
        s.pixelHeight = qint64(frame.height);
        return s;
    }

    static QString mainKey() { return QStringLiteral("1-1-1"); }
    static QString sideKey() { return QStringLiteral("1-1-2"); }

    QList<CurrentDisplay> displays() const { return displayService.currentDisplays(); }

    // An application with one standard window; returns the window.
    AXElement addWindow(const QString &bundleID, const QString &name, RectD frame)
    {
        qint32 pid = pids.value(bundleID);
        if (pid == 0) {
            pid = desktop.addApplication(bundleID, name);
            pids.insert(bundleID, pid);
        }
        return desktop.addWindow(pid, frame);
    }

    // A window the desktop cannot report reads as a zero RectD rather than failing the test here.
    RectD frameOf(AXElement window) { return desktop.frame(window).value_or(RectD{}); }

    // A standard window entry with a fresh id and no hostname, saved on Main unless another key is
    // given.
    static WindowEntry entry(const QString &bundleID, const QString &name, RelativeFrame frame,
                             const QString &displayKey = mainKey())
    {
        WindowEntry e;
        e.id = QUuid::createUuid();
        e.bundleID = bundleID;
        e.appName = name;
        e.role = QStringLiteral("AXWindow");
        e.subrole = QStringLiteral("AXStandardWindow");
        e.displayKey = displayKey;
        e.relativeFrame = frame;
        return e;
    }

    // A layout saved on the displays connected now.
    Layout layout(const QList<WindowEntry> &entries, const QString &name = QStringLiteral("Desk"))
    {
        Layout l;
        l.id = QUuid::createUuid();
        l.name = name;
        // Snapshots of the displays connected now, so the layout maps back onto the same screens
        // unless a test edits it afterwards.
        for (const CurrentDisplay &d : displays()) {
            l.displays.append(DisplaySnapshot::fromCurrent(d));
        }
        l.entries = entries;
        return l;
    }

    // Fills in an operation id only when none is set, and always sets layoutID to the layout's own
    // id. Each report is appended to progress before onProgress runs, so a callback sees the list
    // already holding the current report.
    RestoreResult restore(const Layout &layout, RestoreOptions options = {},
                          std::shared_ptr<CancellationFlag> flag = {},
                          QSet<QString> exclusions = {})
    {
        if (options.operationID.isNull()) {
            options.operationID = QUuid::createUuid();
        }
        options.layoutID = layout.id;
        if (!flag) {
            flag = std::make_shared<CancellationFlag>();
        }
        return await(service.restore(layout, displays(), exclusions, options, flag,
                                     [this](const RestoreProgress &p) {
                                         progress.append(p);
                                         if (onProgress) {
                                             onProgress(p);
                                         }
                                     }));
    }

    // Displays given by the caller replace the ones connected now, so an undo can be run against
    // another arrangement.
    std::optional<RestoreResult> undo(std::shared_ptr<CancellationFlag> flag = {},
                                      QSet<QString> exclusions = {},
                                      std::optional<QList<CurrentDisplay>> given = std::nullopt)
    {
        if (!flag) {
            flag = std::make_shared<CancellationFlag>();
        }
        return await(service.undo(given.value_or(displays()), exclusions, flag,
                                  [this](const RestoreProgress &p) {
                                      progress.append(p);
                                      if (onProgress) {
                                          onProgress(p);
                                      }
                                  }));
    }

    std::optional<UndoInfo> undoInfo() { return service.undoInfo(); }

    FakeDesktop desktop;
    WindowService windows{desktop.backend()};
    DisplayService displayService{desktop};
    // The provider reads displayService each time the service calls it, so screen changes made on
    // the fake desktop after construction are seen.
    RestoreService service{windows, desktop.backend(),
                           [this]() { return displayService.currentDisplays(); }};
    QHash<QString, qint32> pids;
    QList<RestoreProgress> progress;
    // Optional test hook called after each report is recorded; tests use it to change the desktop
    // at a given point in the pass.
    std::function<void(const RestoreProgress &)> onProgress;
};

} // namespace ostrel::test
