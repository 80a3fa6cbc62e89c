// A plain Qt window for the KWin tests, shown where QT_QPA_PLATFORM says (wayland here):
// ostrel_kwin_qt_client TITLE WIDTH HEIGHT [APP_ID] (the Wayland app id; the executable's name
// when none is given).
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 4) {
        QGuiApplication::setDesktopFileName(arguments.value(4));
    }
    QLabel window(arguments.value(1));
    window.setWindowTitle(arguments.value(1));
    window.resize(arguments.value(2).toInt(), arguments.value(3).toInt());
    window.show();
    return QApplication::exec();
}
