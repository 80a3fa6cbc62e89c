#include "system/kwin/KGlobalAccelHotKeys.h"

#include "system/kwin/KWinLog.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>

#include <algorithm>

namespace ostrel::kwin {

namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString accelPath = QStringLiteral("/kglobalaccel");
const QString accelInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
constexpr int callMs = 2000;

// kglobalaccel's flags for setShortcut: take the keys given, and not those it remembers.
constexpr uint setPresent = 0x2;
constexpr uint noAutoloading = 0x4;

// The key at each virtual key position on a US keyboard, as Qt names it.
// clang-format off
const QHash<quint32, int> &qtKeys()
{
    static const QHash<quint32, int> keys{
        {0, Qt::Key_A}, {1, Qt::Key_S}, {2, Qt::Key_D}, {3, Qt::Key_F}, {4, Qt::Key_H},
        {5, Qt::Key_G}, {6, Qt::Key_Z}, {7, Qt::Key_X}, {8, Qt::Key_C}, {9, Qt::Key_V},
        {11, Qt::Key_B}, {12, Qt::Key_Q}, {13, Qt::Key_W}, {14, Qt::Key_E}, {15, Qt::Key_R},
        {16, Qt::Key_Y}, {17, Qt::Key_T}, {18, Qt::Key_1}, {19, Qt::Key_2}, {20, Qt::Key_3},
        {21, Qt::Key_4}, {22, Qt::Key_6}, {23, Qt::Key_5}, {24, Qt::Key_Equal}, {25, Qt::Key_9},
        {26, Qt::Key_7}, {27, Qt::Key_Minus}, {28, Qt::Key_8}, {29, Qt::Key_0},
        {30, Qt::Key_BracketRight}, {31, Qt::Key_O}, {32, Qt::Key_U}, {33, Qt::Key_BracketLeft},
        {34, Qt::Key_I}, {35, Qt::Key_P}, {36, Qt::Key_Return}, {37, Qt::Key_L}, {38, Qt::Key_J},
        {39, Qt::Key_Apostrophe}, {40, Qt::Key_K}, {41, Qt::Key_Semicolon},
        {42, Qt::Key_Backslash}, {43, Qt::Key_Comma}, {44, Qt::Key_Slash}, {45, Qt::Key_N},
        {46, Qt::Key_M}, {47, Qt::Key_Period}, {48, Qt::Key_Tab}, {49, Qt::Key_Space},
        {50, Qt::Key_QuoteLeft}, {51, Qt::Key_Backspace}, {53, Qt::Key_Escape},
        {65, Qt::KeypadModifier | Qt::Key_Period}, {67, Qt::KeypadModifier | Qt::Key_Asterisk},
        {69, Qt::KeypadModifier | Qt::Key_Plus}, {71, Qt::Key_NumLock},
        {75, Qt::KeypadModifier | Qt::Key_Slash}, {76, Qt::KeypadModifier | Qt::Key_Enter},
        {78, Qt::KeypadModifier | Qt::Key_Minus}, {81, Qt::KeypadModifier | Qt::Key_Equal},
        {82, Qt::KeypadModifier | Qt::Key_0}, {83, Qt::KeypadModifier | Qt::Key_1},
        {84, Qt::KeypadModifier | Qt::Key_2}, {85, Qt::KeypadModifier | Qt::Key_3},
        {86, Qt::KeypadModifier | Qt::Key_4}, {87, Qt::KeypadModifier | Qt::Key_5},
        {88, Qt::KeypadModifier | Qt::Key_6}, {89, Qt::KeypadModifier | Qt::Key_7},
        {91, Qt::KeypadModifier | Qt::Key_8}, {92, Qt::KeypadModifier | Qt::Key_9},
        {96, Qt::Key_F5}, {97, Qt::Key_F6}, {98, Qt::Key_F7}, {99, Qt::Key_F3},
        {100, Qt::Key_F8}, {101, Qt::Key_F9}, {103, Qt::Key_F11}, {105, Qt::Key_F13},
        {106, Qt::Key_F16}, {107, Qt::Key_F14}, {109, Qt::Key_F10}, {111, Qt::Key_F12},
        {113, Qt::Key_F15}, {64, Qt::Key_F17}, {79, Qt::Key_F18}, {80, Qt::Key_F19},
        {90, Qt::Key_F20}, {114, Qt::Key_Insert}, {115, Qt::Key_Home}, {116, Qt::Key_PageUp},
        {117, Qt::Key_Delete}, {118, Qt::Key_F4}, {119, Qt::Key_End}, {120, Qt::Key_F2},
        {121, Qt::Key_PageDown}, {122, Qt::Key_F1}, {123, Qt::Key_Left}, {124, Qt::Key_Right},
        {125, Qt::Key_Down}, {126, Qt::Key_Up},
    };
    return keys;
}
// clang-format on

} // namespace

KGlobalAccelHotKeys::KGlobalAccelHotKeys(QDBusConnection sessionBus, QString component,
                                         QObject *parent)
    : QObject(parent)
    , bus_(std::move(sessionBus))
    , component_(std::move(component))
{
}

KGlobalAccelHotKeys::~KGlobalAccelHotKeys()
{
    const QList<quint64> references = bound_.keys();
    for (const quint64 reference : references) {
        unregisterHotKey(reference);
    }
}

std::optional<int> KGlobalAccelHotKeys::shortcutKey(quint32 keyCode, quint32 modifiers)
{
    const auto key = qtKeys().constFind(keyCode);
    if (key == qtKeys().constEnd()) {
        return std::nullopt;
    }
    int combination = *key;
    if (modifiers & 0x100) {
        combination |= Qt::META;
    }
    if (modifiers & 0x200) {
        combination |= Qt::SHIFT;
    }
    if (modifiers & 0x800) {
        combination |= Qt::ALT;
    }
    if (modifiers & 0x1000) {
        combination |= Qt::CTRL;
    }
    return combination;
}

QStringList KGlobalAccelHotKeys::actionId(const QString &action) const
{
    // Component, action, and the names the desktop's shortcut settings show for them.
    return {component_, action, QStringLiteral("Ostrel"), action};
}

bool KGlobalAccelHotKeys::call(const QString &member, const QVariantList &arguments,
                               QVariantList *reply)
{
    if (!bus_.isConnected()) {
        return false;
    }
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, accelPath, accelInterface, member);
    message.setArguments(arguments);
    const QDBusMessage answer = bus_.call(message, QDBus::Block, callMs);
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qCDebug(kwinLog).noquote()
            << "kglobalaccel" << member << "failed:" << answer.errorMessage();
        return false;
    }
    if (reply) {
        *reply = answer.arguments();
    }
    return true;
}

void KGlobalAccelHotKeys::listen()
{
    if (listening_) {
        return;
    }
    QVariantList reply;
    if (!call(QStringLiteral("getComponent"), {component_}, &reply) || reply.isEmpty()) {
        return;
    }
    const QString path = qvariant_cast<QDBusObjectPath>(reply.first()).path();
    listening_ =
        bus_.connect(service, path, componentInterface, QStringLiteral("globalShortcutPressed"),
                     this, SLOT(shortcutPressed(QString, QString, qlonglong)));
}

HotKeyRegistry::Installation KGlobalAccelHotKeys::installHandler(Pressed pressed)
{
    pressed_ = std::move(pressed);
    handler_ = nextReference_++;
    return {HotKeyStatus::success, handler_};
}

void KGlobalAccelHotKeys::removeHandler(quint64 handler)
{
    if (handler_ == handler) {
        pressed_ = nullptr;
        handler_.reset();
    }
}

QString KGlobalAccelHotKeys::actionName(HotKeyID id)
{
    return QStringLiteral("hotkey-%1-%2").arg(id.signature).arg(id.id);
}

std::optional<QString> KGlobalAccelHotKeys::staleHolder(int key)
{
    QVariantList reply;
    if (!call(QStringLiteral("getComponent"), {component_}, &reply) || reply.isEmpty()) {
        return std::nullopt; // no action of this component at all
    }
    const QString path = qvariant_cast<QDBusObjectPath>(reply.first()).path();
    QDBusMessage names = QDBusMessage::createMethodCall(service, path, componentInterface,
                                                        QStringLiteral("shortcutNames"));
    names.setArguments({QStringLiteral("default")});
    const QDBusReply<QStringList> listed = bus_.call(names, QDBus::Block, callMs);
    if (!listed.isValid()) {
        return std::nullopt;
    }
    for (const QString &action : listed.value()) {
        const bool boundHere = std::any_of(bound_.cbegin(), bound_.cend(),
                                           [&](const Bound &b) { return b.action == action; });
        QVariantList keys;
        if (!boundHere && call(QStringLiteral("shortcut"), {actionId(action)}, &keys)
            && !keys.isEmpty() && qdbus_cast<QList<int>>(keys.first()).contains(key)) {
            return action;
        }
    }
    return std::nullopt;
}

void KGlobalAccelHotKeys::release(const QString &action)
{
    const QStringList identity = actionId(action);
    // The key is free for others at once, and the desktop's settings keep no trace of it.
    call(QStringLiteral("setShortcut"),
         {identity, QVariant::fromValue(QList<int>()),
          QVariant::fromValue(setPresent | noAutoloading)});
    call(QStringLiteral("unRegister"), {identity});
}

bool KGlobalAccelHotKeys::isAvailable(int key)
{
    QVariantList available;
    return !call(QStringLiteral("isGlobalShortcutAvailable"), {key, component_}, &available)
        || available.isEmpty() || available.first().toBool();
}

HotKeyRegistry::Registration KGlobalAccelHotKeys::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                                 HotKeyID id)
{
    const std::optional<int> key = shortcutKey(keyCode, modifiers);
    if (!key) {
        return {HotKeyStatus::invalidArgument, std::nullopt};
    }
    if (!bus_.isConnected()) {
        return {HotKeyStatus::noServer, std::nullopt};
    }
    // The same name in every run: what a run that ended without letting go (killed, or gone with
    // KWin) left in kglobalaccel's settings is this run's own action, whose key it sets anew.
    const QString action = actionName(id);
    const QStringList actionIdentity = actionId(action);
    // An action of this component that no hot key here holds is an earlier run's (only one runs
    // at a time): its key is taken back. Asked whatever kglobalaccel says of the key, since
    // whether it counts the component's own actions there differs between its versions.
    if (const std::optional<QString> stale = staleHolder(*key)) {
        qCDebug(kwinLog).noquote() << "Taking the shortcut" << Qt::hex << *key << Qt::dec
                                   << "back from" << *stale << "of an earlier run";
        release(*stale);
    }
    // kglobalaccel 6.7 no longer refuses in setShortcut a key another component holds (it hands
    // the key back as if granted), so whether anyone else holds it is asked first.
    if (!isAvailable(*key)) {
        qCWarning(kwinLog).noquote() << "The desktop refused the shortcut" << Qt::hex << *key
                                     << Qt::dec << "(another component holds it)";
        return {HotKeyStatus::inUse, std::nullopt};
    }
    if (!call(QStringLiteral("doRegister"), {actionIdentity})) {
        return {HotKeyStatus::noServer, std::nullopt};
    }
    QVariantList reply;
    const QList<int> keys{*key};
    const bool answered = call(QStringLiteral("setShortcut"),
                               {actionIdentity, QVariant::fromValue(keys),
                                QVariant::fromValue(setPresent | noAutoloading)},
                               &reply);
    const QList<int> taken =
        answered && !reply.isEmpty() ? qdbus_cast<QList<int>>(reply.first()) : QList<int>();
    if (!answered || taken.isEmpty() || taken.first() != *key) {
        // Held by KWin or another program: kglobalaccel leaves the action without a key.
        call(QStringLiteral("unRegister"), {actionIdentity});
        qCWarning(kwinLog).noquote() << "The desktop refused the shortcut" << Qt::hex << *key;
        return {HotKeyStatus::inUse, std::nullopt};
    }
    listen();
    const quint64 reference = nextReference_++;
    bound_.insert(reference, Bound{action, id});
    return {HotKeyStatus::success, reference};
}

HotKeyStatus KGlobalAccelHotKeys::unregisterHotKey(quint64 hotKey)
{
    const auto it = bound_.constFind(hotKey);
    if (it == bound_.constEnd()) {
        return HotKeyStatus::invalidArgument;
    }
    const QString action = it->action;
    bound_.erase(it);
    release(action);
    return HotKeyStatus::success;
}

void KGlobalAccelHotKeys::shortcutPressed(const QString &component, const QString &action,
                                          qlonglong)
{
    if (component != component_) {
        return; // another program's shortcut
    }
    if (!pressed_) {
        qCDebug(kwinLog).noquote()
            << "Shortcut" << action << "pressed, dropped: no hot-key handler is installed.";
        return;
    }
    std::optional<HotKeyID> found;
    for (const Bound &bound : std::as_const(bound_)) {
        if (bound.action == action) {
            found = bound.id;
            break;
        }
    }
    if (!found) {
        qCDebug(kwinLog).noquote()
            << "Shortcut" << action << "pressed, dropped: it matches no registered hot key.";
        return;
    }
    // The signal came through the event loop: the program acts on the press right here, and
    // may register the keys anew or remove this very handler (hence the copy).
    qCDebug(kwinLog).noquote() << "Shortcut" << action << "pressed.";
    const Pressed pressed = pressed_;
    pressed(*found);
}

} // namespace ostrel::kwin
