/*
 * Hears every non-wheel pointer button press on the X server by selecting XInput 2 raw
 * button-press events on the root window and hands each one to subscribers on this object's
 * thread. The constructor checks the extension and its version once and sets `available_`. The
 * first `subscribe` hooks `handle` into the connection's event stream and turns the selection on.
 * The last `unsubscribe` turns the selection off, while the event hook stays until destruction.
 * `handle` may run on another thread, so it only queues `pressed_.notify()` back to this object.
 */
#include "system/x11/X11PointerPresses.h"

#include "system/x11/X11Log.h"

#include <QMetaObject>

#include <xcb/xinput.h>

namespace ostrel::x11 {

namespace {

// Seconds each server round trip here may take before the answer counts as missing.
constexpr double replyTimeout = 1.0;

// Buttons 4 to 7 are the wheels' steps, which press nothing.
bool isWheel(uint32_t button)
{
    return button >= 4 && button <= 7;
}

} // namespace

X11PointerPresses::X11PointerPresses(std::shared_ptr<X11Connection> connection, QObject *parent)
    : QObject(parent)
    , connection_(std::move(connection))
{
    if (!connection_ || connection_->hasError()) {
        return;
    }
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(connection_->raw(), &xcb_input_id);
    // Without the extension, `available_` stays false, so every `subscribe` answers 0.
    if (!extension || !extension->present) {
        return;
    }
    // Raw events reach every client that asks for them from version 2.1 on, grabbed or not.
    auto version = connection_->reply<xcb_input_xi_query_version_reply_t>(
        xcb_input_xi_query_version(connection_->raw(), 2, 2), deadlineIn(replyTimeout));
    if (!version.ok() || version->major_version < 2
        || (version->major_version == 2 && version->minor_version < 2)) {
        return;
    }
    // The extension's major opcode is what `handle` compares generic events against to tell them
    // from other extensions' events.
    opcode_ = extension->major_opcode;
    available_ = true;
    pump_ = X11EventPump::forConnection(connection_);
}

X11PointerPresses::~X11PointerPresses()
{
    // The event hook is removed before the selection is cleared, so no `handle` call reaches a
    // half-destroyed object.
    if (subscription_) {
        connection_->unsubscribe(subscription_);
    }
    if (listening_) {
        listen(false);
    }
}

int X11PointerPresses::subscribe(std::function<void()> pressed)
{
    if (!available_) {
        return 0;
    }
    // The connection hook is added once and kept across later unsubscribes; only the server-side
    // selection follows the handler count.
    if (!subscription_) {
        subscription_ =
            connection_->subscribe([this](const xcb_generic_event_t &event) { handle(event); });
    }
    // When the selection fails, 0 is returned and `handlers_` is not raised, so a later
    // `unsubscribe(0)` changes nothing.
    if (!listening_ && !listen(true)) {
        return 0;
    }
    ++handlers_;
    return pressed_.subscribe(std::move(pressed));
}

void X11PointerPresses::unsubscribe(int id)
{
    // 0 is what a failed `subscribe` returned; ignoring it keeps `handlers_` from going below the
    // count of real subscriptions.
    if (id == 0) {
        return;
    }
    pressed_.unsubscribe(id);
    // Nobody listens any more: the server need not send every press.
    if (--handlers_ == 0 && listening_) {
        listen(false);
    }
}

bool X11PointerPresses::listen(bool on)
{
    // XI select-events takes a mask header followed by `mask_len` 32-bit words; here that is one
    // word laid out right after the header. A zero word (when `on` is false) clears the selection
    // on the root.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                on ? uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    const xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(
        connection_->raw(), connection_->root(), 1, &selection.head);
    // After one round trip the selection has been answered, so the check below does not wait.
    if (!connection_->sync(deadlineIn(replyTimeout))) {
        // The reply never came in time, so the check's cookie is dropped rather than awaited.
        connection_->discard(cookie.sequence);
        qCWarning(x11Log,
                  "Clicks outside the program's windows cannot be heard: the X server did "
                  "not answer the selection of raw button events.");
        return false;
    }
    if (XPtr<xcb_generic_error_t> error{xcb_request_check(connection_->raw(), cookie)}) {
        qCWarning(x11Log) << "Clicks outside the program's windows cannot be heard: the X server "
                             "refused raw button events, error"
                          << error->error_code;
        return false;
    }
    // `listening_` changes only when the server accepted the request, so a refused "off" leaves it
    // true.
    listening_ = on;
    return true;
}

void X11PointerPresses::handle(const xcb_generic_event_t &event)
{
    // The top bit of `response_type` marks a sent event; masking it lets sent events through as
    // well.
    if ((event.response_type & 0x7F) != XCB_GE_GENERIC) {
        return;
    }
    const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
    if (generic.extension != opcode_ || generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS) {
        return;
    }
    const auto &press = reinterpret_cast<const xcb_input_raw_button_press_event_t &>(event);
    // Wheel steps arrive as raw button presses too and are dropped here.
    if (isWheel(press.detail)) {
        return;
    }
    // A queued call runs `notify` on the thread this object lives in, whatever thread delivered
    // the event.
    QMetaObject::invokeMethod(
        this, [this] { pressed_.notify(); }, Qt::QueuedConnection);
}

} // namespace ostrel::x11
