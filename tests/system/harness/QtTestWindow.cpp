// A Qt window for the tests on every Wayland desktop, native on Wayland when started with
// QT_QPA_PLATFORM=wayland.
// usage: ostrel_qt_test_window TITLE WIDTHxHEIGHT [APP_ID]
// It lives until its standard input closes.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::fputs("usage: ostrel_qt_test_window TITLE WIDTHxHEIGHT [APP_ID]\n", stderr);
        return 2;
    }
    const QStringList size = arguments.at(2).split(QLatin1Char('x'));
    if (size.size() != 2) {
        return 2;
    }
    QApplication::setDesktopFileName(
        arguments.value(3, QStringLiteral("local.ostrel.tests.QtWindow")));
    QLabel window(arguments.at(1));
    window.setWindowTitle(arguments.at(1));
    window.resize(size.at(0).toInt(), size.at(1).toInt());
    window.show();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            QApplication::quit();
        }
    });
    return QApplication::exec();
}
