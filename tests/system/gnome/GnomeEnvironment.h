#pragma once

#include "GnomeSession.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

// Failures show an answer of the extension (or of a helper) as its JSON. GoogleTest finds it by
// the argument's namespace, so it stays global.
inline void PrintTo(const QJsonObject &object, std::ostream *out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace ostrel::test {

// The exit code of a test executable that cannot run here (no GNOME Shell, no namespaces);
// cmake/OstrelTest.cmake gives it to CTest as the skip code.
inline constexpr int gnomeSkipReturnCode = 77;

// The headless GNOME Shell of this test executable: started before its first test (a gtest
// global environment that linking this harness registers), torn down after the last. A test
// executable that cannot have one here exits as skipped.
GnomeSession &gnomeSession();

// Options for the session, read when it starts; set them from a static initializer when the
// defaults (two monitors, the program's extension turned on and answering this executable) do
// not fit.
void setGnomeSessionOptions(GnomeSessionOptions options);

// The test process's own Qt application shows its windows on the session's Xwayland, as the
// program does on GNOME, and the process's environment names the session as a Wayland one. Call
// from a static initializer: read when the session starts.
void showApplicationOnGnome();

// The monitors as the session started.
const std::vector<MonitorPlacement> &firstGnomeMonitors();

// Back to how the session started: no windows of the tests, its first monitors.
void resetGnomeSession();

// Fixture for tests on the shared session: each test starts without windows of earlier tests
// and with the session's first monitors.
class GnomeTest : public ::testing::Test {
protected:
    GnomeSession &shell = gnomeSession();
    void TearDown() override { resetGnomeSession(); }
};

} // namespace ostrel::test
