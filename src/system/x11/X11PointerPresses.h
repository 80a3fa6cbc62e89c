#pragma once

#include "system/PointerPresses.h"
#include "system/Subscribers.h"
#include "system/x11/X11Connection.h"
#include "system/x11/X11EventPump.h"

#include <QObject>

#include <memory>

namespace ostrel::x11 {

// Button presses from the X Input extension's raw events on the root window: every client may
// listen to them, and they take nothing from the window the press goes to, so a click on the
// bare desktop, which no window manager turns into a change of focus, is heard too. Without the
// extension (version 2.2 or later) nothing is heard and `subscribe` answers 0.
class X11PointerPresses : public QObject, public PointerPresses {
    Q_OBJECT

public:
    explicit X11PointerPresses(std::shared_ptr<X11Connection> connection,
                               QObject *parent = nullptr);
    ~X11PointerPresses() override;

    int subscribe(std::function<void()> pressed) override;
    void unsubscribe(int id) override;

private:
    // Any thread: hands a press to the main thread.
    void handle(const xcb_generic_event_t &event);
    bool listen(bool on);

    std::shared_ptr<X11Connection> connection_;
    std::shared_ptr<X11EventPump> pump_;
    uint8_t opcode_ = 0;
    bool available_ = false;
    bool listening_ = false;
    int subscription_ = 0;
    int handlers_ = 0;
    Subscribers pressed_;
};

} // namespace ostrel::x11
