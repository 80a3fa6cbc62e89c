#pragma once

#include "system/HotKeyRegistry.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace ostrel::kwin {

// Hot keys through KDE's global shortcut service (kglobalaccel, which KWin runs), the only way
// a program reaches a key pressed while a native Wayland window has the focus. Each hot key is
// an action of the program's component whose one shortcut is set explicitly; a combination that
// KWin or another program holds is refused at once, which `registerHotKey` reports as `inUse`.
// Every action is taken away again when its hot key is unregistered and when this object goes,
// so nothing of the program stays bound in the desktop's shortcuts. A run that ends without that
// (killed, or ended with KWin) leaves its actions in kglobalaccel's settings, holding their keys:
// the next run takes them back, since an action is named by its hot key's identity alone and an
// action of the component that no hot key here holds is an earlier run's. Main thread only.
class KGlobalAccelHotKeys : public QObject, public HotKeyRegistry {
    Q_OBJECT

public:
    // `component` is the name the actions are kept under (tests give one of their own).
    explicit KGlobalAccelHotKeys(QDBusConnection sessionBus,
                                 QString component = QStringLiteral("ostrel"),
                                 QObject *parent = nullptr);
    ~KGlobalAccelHotKeys() override;

    Installation installHandler(Pressed pressed) override;
    void removeHandler(quint64 handler) override;
    Registration registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    HotKeyStatus unregisterHotKey(quint64 hotKey) override;

    // The key as kglobalaccel takes it (Qt's key code with its modifier bits); absent for a key
    // that has no place on a Linux keyboard.
    static std::optional<int> shortcutKey(quint32 keyCode, quint32 modifiers);
    // The action a hot key is kept under in the component, the same in every run.
    static QString actionName(HotKeyID id);

private slots:
    void shortcutPressed(const QString &component, const QString &action, qlonglong timestamp);

private:
    struct Bound {
        QString action;
        HotKeyID id;
    };
    QStringList actionId(const QString &action) const;
    bool call(const QString &member, const QVariantList &arguments, QVariantList *reply = nullptr);
    // Whether no action of another component, or of this one, holds the key (true when
    // kglobalaccel does not say).
    bool isAvailable(int key);
    // The action of this component that holds the key and that no hot key here holds.
    std::optional<QString> staleHolder(int key);
    // Takes the action's key away and the action out of kglobalaccel's settings.
    void release(const QString &action);
    void listen();

    QDBusConnection bus_;
    QString component_;
    bool listening_ = false;
    Pressed pressed_;
    std::optional<quint64> handler_;
    QHash<quint64, Bound> bound_;
    quint64 nextReference_ = 1;
};

} // namespace ostrel::kwin
