/*
 * A thin wrapper a test builds around an existing WindowService; every method passes its arguments
 * straight to the service's method of the same name and hands back its result, adding no state or
 * checks of its own.
 */
#pragma once

#include "platform/WindowService.h"

namespace ostrel::test {

// The window service's synchronous twins that only tests and benchmarks call: they drive the
// desktop on the caller's thread, without the hand-over to the service's own.
class WindowServiceTestSeam {
public:
    // Holds only a reference, so the service must outlive the seam.
    explicit WindowServiceTestSeam(WindowService &service)
        : service_(service)
    {
    }

    ScanOutput scanNow(const QList<CurrentDisplay> &displays, const QSet<QString> &exclusions,
                       const WindowService::Cancellation &cancellation,
                       std::optional<Clock::TimePoint> deadline, bool includeHostnames)
    {
        return service_.scanNow(displays, exclusions, cancellation, deadline, includeHostnames);
    }
    std::optional<WindowReference> revalidateNow(const WindowReference &reference,
                                                 const QList<CurrentDisplay> &displays)
    {
        return service_.revalidateNow(reference, displays);
    }
    std::optional<RectD> readFrameNow(const WindowReference &reference)
    {
        return service_.readFrameNow(reference);
    }
    bool isOnActiveDesktopNow(const WindowReference &reference)
    {
        return service_.isOnActiveDesktopNow(reference);
    }
    CapturePreview captureNow(const QList<CurrentDisplay> &displays,
                              const QSet<QString> &exclusions,
                              const WindowService::Cancellation &cancellation)
    {
        return service_.captureNow(displays, exclusions, cancellation);
    }
    // Unlike scanNow, the deadline here must be given; it is not optional.
    std::optional<QString> hostname(AXElement window, const QString &bundleID,
                                    Clock::TimePoint deadline,
                                    const WindowService::Cancellation &cancellation)
    {
        return service_.hostname(window, bundleID, deadline, cancellation);
    }

private:
    // A reference, not a copy: each call acts on the caller's service and its state, and the seam
    // can be neither reseated nor default-constructed.
    WindowService &service_;
};

} // namespace ostrel::test
