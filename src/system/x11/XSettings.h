#pragma once

#include "system/x11/X11Connection.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ostrel::x11 {

class X11EventPump;

// The desktop's XSETTINGS (the settings daemon of Xfce, MATE, GNOME, Cinnamon and LXDE publishes
// them on the window that owns _XSETTINGS_S0): the theme name the toolkits draw with. Read at
// start and again whenever the daemon rewrites them. Main thread only.
class XSettings : public QObject {
    Q_OBJECT

public:
    // The settings of one _XSETTINGS_SETTINGS value by name: texts and integers (colours are
    // skipped).
    struct Values {
        QHash<QString, QString> texts;
        QHash<QString, qint32> integers;
    };

    // What the desktop says about its text: the toolkits' font ("Sans 10") and the font DPI.
    struct Text {
        // "Gtk/FontName".
        std::optional<QString> fontName;
        // "Xft/DPI" as published, in 1024ths of a dot per inch (-1: the toolkits' default). Qt
        // scales by it itself, in its stead of the resource's below.
        std::optional<qint32> dpi;
        // Xft.dpi of the X resources (RESOURCE_MANAGER), which Qt reads too.
        std::optional<double> resourceDpi;

        bool operator==(const Text &) const = default;
    };

    // Nothing is read without a connection.
    explicit XSettings(std::shared_ptr<X11Connection> connection, QObject *parent = nullptr);
    ~XSettings() override;

    // "Net/ThemeName"; absent while no daemon publishes one.
    std::optional<QString> themeName() const { return themeName_; }

    // Reads the desktop's text settings once, without following them: for what must be known
    // before the program's first window is made.
    static Text readText(X11Connection &connection);

    // The settings of an _XSETTINGS_SETTINGS value; empty for a value that does not parse.
    static Values parse(const QByteArray &value);
    static QHash<QString, QString> parseTexts(const QByteArray &value)
    {
        return parse(value).texts;
    }
    // Xft.dpi of a RESOURCE_MANAGER text; absent when it has none or one that is no number.
    static std::optional<double> resourceDpi(const QByteArray &resources);

signals:
    void changed();

private:
    // The daemon's window and its current settings (absent without a daemon).
    static std::optional<Values> readValues(X11Connection &connection, xcb_atom_t selection,
                                            xcb_atom_t property, xcb_window_t *owner);
    void read();
    void handle(const xcb_generic_event_t &event);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11EventPump> pump_;
    int subscription_ = 0;
    xcb_atom_t selection_ = XCB_ATOM_NONE;
    xcb_atom_t property_ = XCB_ATOM_NONE;
    // The daemon's window; its events are selected while it is known.
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    std::optional<QString> themeName_;
};

} // namespace ostrel::x11
