#pragma once

#include "system/HotKeyRegistry.h"
#include "system/x11/X11Connection.h"
#include "system/x11/X11EventPump.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace ostrel::x11 {

// Hot keys as passive key grabs on the root window. A grab covers one exact modifier state, so
// each hot key is grabbed four times: plain and with Caps Lock, Num Lock or both on. Every grab is
// checked before `registerHotKey` returns, so a key that another client holds is refused there
// (BadAccess) and never turns up later as a stray X error. The grabs follow a change of the
// keyboard mapping, which may move Num Lock to another modifier. Main thread only.
//
// The first key of another keyboard (the first after login, a switch to a plugged-in one) comes
// with that keyboard's map, and Qt reads the whole map again on the main thread (about 9 ms)
// as soon as its own connection tells of it, before a press posted meanwhile is handled. So when
// Qt's connection tells of a new map, a press already sent to this connection is acted on first,
// and Qt's reading waits until the pass that press started has sent its first frame requests,
// at most `firstWritesPatience`: the program's own text fields get the new map right after.
class X11HotKeys : public QObject, public HotKeyRegistry {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultFirstWritesPatience{25};

    explicit X11HotKeys(std::shared_ptr<X11Connection> connection, QObject *parent = nullptr,
                        std::chrono::milliseconds firstWritesPatience = defaultFirstWritesPatience);
    // Gives up every grab it holds.
    ~X11HotKeys() override;

    Installation installHandler(Pressed pressed) override;
    void removeHandler(quint64 handler) override;
    Registration registerHotKey(quint32 keyCode, quint32 modifiers, HotKeyID id) override;
    HotKeyStatus unregisterHotKey(quint64 hotKey) override;

protected:
    void customEvent(QEvent *event) override;

private:
    struct Grab {
        xcb_keycode_t keycode = 0;
        uint16_t modifiers = 0;
        HotKeyID id;
    };

    struct KeyEvent {
        bool press = false;
        xcb_keycode_t keycode = 0;
        uint16_t state = 0;
        xcb_timestamp_t time = 0;
    };

    // Sees each event of Qt's own connection before Qt handles it.
    class AheadOfKeyboardMaps : public QAbstractNativeEventFilter {
    public:
        explicit AheadOfKeyboardMaps(X11HotKeys &hotKeys);
        bool nativeEventFilter(const QByteArray &eventType, void *message,
                               qintptr *result) override;

    private:
        X11HotKeys &hotKeys_;
    };

    // Any thread: hands key events and mapping changes to the main thread.
    void handle(const xcb_generic_event_t &event);
    // Main thread: the key events handed over so far, in the order they came.
    void deliverKeyEvents();
    // Qt's connection is about to handle `event`: a new keyboard map first has the presses
    // that came before it handled.
    void beforeQtHandles(const xcb_generic_event_t &event);
    // Until a press has come or the server has answered a request sent now; false when
    // neither came by the deadline.
    bool awaitPressOrRoundTrip(Deadline deadline);
    void keyEvent(bool press, xcb_keycode_t keycode, uint16_t state, xcb_timestamp_t time);
    void mappingChanged();
    QList<uint16_t> lockVariants() const;
    bool grab(xcb_keycode_t keycode, uint16_t modifiers);
    void ungrab(xcb_keycode_t keycode, uint16_t modifiers);
    uint16_t readNumLockMask();

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11EventPump> pump_;
    int subscription_ = 0;
    Pressed pressed_;
    std::optional<quint64> handler_;
    QHash<quint64, Grab> grabs_;
    quint64 nextReference_ = 1;
    uint16_t numLockMask_ = 0;
    // Grabbing again is posted and has not begun: the mapping changes since go with it.
    std::atomic<bool> regrabPosted_ = false;
    std::mutex keyEventsMutex_;
    std::vector<KeyEvent> keyEvents_;
    // A delivery is posted and has not begun: the key events since go with it.
    bool deliveryPosted_ = false;
    // The first event number of the XKB extension (the same on every connection), 0 without it.
    uint8_t xkbFirstEvent_ = 0;
    std::unique_ptr<AheadOfKeyboardMaps> aheadOfKeyboardMaps_;
    std::chrono::milliseconds firstWritesPatience_;
    // A hot key's handler ran since this was last cleared.
    bool handlerRan_ = false;
    // Auto-repeat sends a release and a press at the same moment; only the first press counts.
    xcb_keycode_t releasedKey_ = 0;
    xcb_timestamp_t releasedAt_ = 0;
};

} // namespace ostrel::x11
