#pragma once

#include "system/HotKeyRegistry.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>

#include <optional>

namespace ostrel::gnome {

class GnomeBridge;

// Hot keys as key bindings of the program's GNOME Shell extension, the one way a program reaches
// a key pressed while a native Wayland window has the focus. Each hot key fills one of the
// extension's binding slots with the key's position (so the keyboard layout does not matter) and
// its modifiers; a combination that the Shell or another binding holds is refused at once, which
// `registerHotKey` reports as `inUse`. Every binding is given back when its hot key is
// unregistered and when this object goes (the extension also gives back what a program that
// ended left), and bound again when a new generation of the extension answers (the Shell
// restarted, or the extension was turned off and on). Bindings are asked of, and presses taken
// from, the GNOME Shell that `bridge` trusts, and nobody else. Main thread only.
class GnomeHotKeys : public QObject, public HotKeyRegistry, protected QDBusContext {
    Q_OBJECT

public:
    GnomeHotKeys(QDBusConnection sessionBus, GnomeBridge &bridge, QObject *parent = nullptr);
    ~GnomeHotKeys() override;

    Installation installHandler(Pressed pressed) override;
    void removeHandler(quint64 handler) override;
    Registration registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    HotKeyStatus unregisterHotKey(quint64 hotKey) override;

    // The X key code (the key's position) and X modifier mask the extension binds for a stored
    // shortcut; absent for a key that has no place on a Linux keyboard.
    struct Binding {
        quint32 keycode = 0;
        quint32 modifiers = 0;
        friend bool operator==(const Binding &, const Binding &) = default;
    };
    static std::optional<Binding> binding(quint32 keyCode, quint32 modifiers);

private slots:
    void keyPressed(uint slot);
    void bridgeAvailabilityChanged();

private:
    struct Bound {
        HotKeyID id;
        Binding binding;
        quint64 reference = 0;
    };
    HotKeyStatus bind(quint32 slot, const Binding &binding);

    QDBusMessage callShell(const QString &method, const QList<QVariant> &arguments);

    QDBusConnection bus_;
    GnomeBridge &bridge_;
    // The extension's generation that holds the bindings.
    QString boundGeneration_;
    Pressed pressed_;
    std::optional<quint64> handler_;
    // By the extension's slot.
    QHash<quint32, Bound> bound_;
    quint64 nextReference_ = 1;
};

} // namespace ostrel::gnome
