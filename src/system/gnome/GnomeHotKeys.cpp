#include "system/gnome/GnomeHotKeys.h"

#include "system/KeyPositions.h"
#include "system/gnome/GnomeBridge.h"
#include "system/gnome/GnomeLog.h"

#include <QDBusError>
#include <QDBusMessage>

namespace ostrel::gnome {

namespace {

// A binding is answered once the Shell holds it, which takes it a moment (the extension waits
// three seconds at most).
constexpr int bindCallMs = 5000;

// X modifier bits, as the extension takes them.
constexpr quint32 xShift = 1u << 0;
constexpr quint32 xControl = 1u << 2;
constexpr quint32 xAlt = 1u << 3;
constexpr quint32 xSuper = 1u << 6;

} // namespace

GnomeHotKeys::GnomeHotKeys(QDBusConnection sessionBus, GnomeBridge &bridge, QObject *parent)
    : QObject(parent)
    , bus_(std::move(sessionBus))
    , bridge_(bridge)
    , boundGeneration_(bridge.generation())
{
    if (bus_.isConnected()) {
        // Sent by the extension to the programs it let in; who sent each press is weighed when
        // it arrives.
        bus_.connect(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
                     QStringLiteral("KeyPressed"), this, SLOT(keyPressed(uint)));
    }
    connect(&bridge_, &wayland::CompositorBridge::availabilityChanged, this,
            &GnomeHotKeys::bridgeAvailabilityChanged);
}

GnomeHotKeys::~GnomeHotKeys()
{
    const QList<quint32> taken = bound_.keys();
    for (const quint32 slot : taken) {
        unregisterHotKey(bound_.value(slot).reference);
    }
    if (bus_.isConnected()) {
        bus_.disconnect(ShellExtension::service, ShellExtension::path, ShellExtension::interface,
                        QStringLiteral("KeyPressed"), this, SLOT(keyPressed(uint)));
    }
}

QDBusMessage GnomeHotKeys::callShell(const QString &method, const QList<QVariant> &arguments)
{
    const QString shell = bridge_.trustedShell();
    if (!bus_.isConnected() || shell.isEmpty()) {
        return QDBusMessage::createError(QDBusError::ServiceUnknown,
                                         QStringLiteral("No GNOME Shell runs the extension."));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(shell, ShellExtension::path,
                                                       ShellExtension::interface, method);
    call.setArguments(arguments);
    return bus_.call(call, QDBus::Block, bindCallMs);
}

std::optional<GnomeHotKeys::Binding> GnomeHotKeys::binding(quint32 keyCode, quint32 modifiers)
{
    const std::optional<quint32> keycode = KeyPositions::xKeyCode(keyCode);
    if (!keycode) {
        return std::nullopt;
    }
    Binding binding{*keycode, 0};
    if (modifiers & 0x100) {
        binding.modifiers |= xSuper;
    }
    if (modifiers & 0x200) {
        binding.modifiers |= xShift;
    }
    if (modifiers & 0x800) {
        binding.modifiers |= xAlt;
    }
    if (modifiers & 0x1000) {
        binding.modifiers |= xControl;
    }
    return binding;
}

HotKeyRegistry::Installation GnomeHotKeys::installHandler(Pressed pressed)
{
    pressed_ = std::move(pressed);
    handler_ = nextReference_++;
    return {HotKeyStatus::success, handler_};
}

void GnomeHotKeys::removeHandler(quint64 handler)
{
    if (handler_ == handler) {
        pressed_ = nullptr;
        handler_.reset();
    }
}

HotKeyStatus GnomeHotKeys::bind(quint32 slot, const Binding &binding)
{
    const QDBusMessage reply =
        callShell(QStringLiteral("BindKey"), {slot, binding.keycode, binding.modifiers});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(gnomeLog).noquote() << "The extension did not bind a key:" << reply.errorMessage();
        return HotKeyStatus::noServer;
    }
    const QString status = reply.arguments().value(0).toString();
    if (status == QLatin1String("ok")) {
        return HotKeyStatus::success;
    }
    if (status == QLatin1String("invalid")) {
        return HotKeyStatus::invalidArgument;
    }
    // "in-use", and "no-slot" when every slot holds a shortcut already.
    return HotKeyStatus::inUse;
}

HotKeyRegistry::Registration GnomeHotKeys::registerHotKey(quint32 keyCode, quint32 modifiers,
                                                          HotKeyID id)
{
    const std::optional<Binding> wanted = binding(keyCode, modifiers);
    if (!wanted) {
        return {HotKeyStatus::invalidArgument, std::nullopt};
    }
    quint32 slot = 1;
    while (bound_.contains(slot)) {
        ++slot;
    }
    const HotKeyStatus status = bind(slot, *wanted);
    if (status != HotKeyStatus::success) {
        return {status, std::nullopt};
    }
    const quint64 reference = nextReference_++;
    bound_.insert(slot, Bound{id, *wanted, reference});
    return {HotKeyStatus::success, reference};
}

HotKeyStatus GnomeHotKeys::unregisterHotKey(quint64 hotKey)
{
    for (auto it = bound_.begin(); it != bound_.end(); ++it) {
        if (it->reference != hotKey) {
            continue;
        }
        const quint32 slot = it.key();
        bound_.erase(it);
        callShell(QStringLiteral("UnbindKey"), {slot});
        return HotKeyStatus::success;
    }
    return HotKeyStatus::invalidArgument;
}

void GnomeHotKeys::keyPressed(uint slot)
{
    // Anyone on the bus may send this signal to the program; the Shell's press alone counts.
    if (!calledFromDBus() || message().service().isEmpty()
        || message().service() != bridge_.trustedShell()) {
        qCDebug(gnomeLog).noquote() << "Dropped a key press not sent by the Shell:"
                                    << (calledFromDBus() ? message().service() : QString());
        return;
    }
    const auto it = bound_.constFind(slot);
    if (it == bound_.constEnd()) {
        qCDebug(gnomeLog) << "Dropped a press of slot" << slot << "which binds no shortcut";
        return;
    }
    if (!pressed_) {
        qCDebug(gnomeLog) << "Dropped a press of slot" << slot << "before a handler was installed";
        return;
    }
    qCDebug(gnomeLog) << "The Shell pressed slot" << slot;
    // A restore the press starts reads the windows as the Shell has them now, not as its last
    // report, still on its way, had them.
    bridge_.readWindowsAgain();
    // The signal came through the event loop: the program acts on the press right here, and
    // may bind the keys anew or remove this very handler (hence the copies).
    const HotKeyID id = it->id;
    const Pressed pressed = pressed_;
    pressed(id);
}

// A Shell that restarted (or an extension turned off and on) holds none of the bindings any
// more: they are made again once the new generation answers.
void GnomeHotKeys::bridgeAvailabilityChanged()
{
    const QString generation = bridge_.generation();
    if (!bridge_.isAvailable() || generation == boundGeneration_) {
        return;
    }
    boundGeneration_ = generation;
    for (auto it = bound_.cbegin(); it != bound_.cend(); ++it) {
        if (bind(it.key(), it->binding) != HotKeyStatus::success) {
            qCWarning(gnomeLog, "A global shortcut could not be bound again in GNOME Shell.");
        }
    }
}

} // namespace ostrel::gnome
