#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace ostrel::test {

// A keyboard of the test server besides the one XTest types on: Xorg's "inputtest" input driver,
// which the session configures when asked (`XSessionOptions::secondKeyboard`), takes key events
// over a socket. The first key of one keyboard after the other typed makes the server hand the
// core keyboard the new keyboard's map and tell every client of it, as a switch between a
// laptop's keyboard and a plugged-in one, or the first key after a login, does; typing through
// XTest alone never does that twice.
class SecondKeyboard {
public:
    // Connects to the driver's socket and agrees on its protocol; throws std::runtime_error when
    // it cannot.
    explicit SecondKeyboard(const std::string &socketPath,
                            std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~SecondKeyboard();
    SecondKeyboard(const SecondKeyboard &) = delete;
    SecondKeyboard &operator=(const SecondKeyboard &) = delete;

    // An X key code pressed or released; the server has it once `sync` returns.
    void press(uint8_t keycode);
    void release(uint8_t keycode);
    // Returns once the server has taken every key sent before; false when it did not say so in
    // time.
    bool sync(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    void key(uint8_t keycode, bool press);
    void send(const void *message, size_t length);
    bool receive(void *message, size_t length, std::chrono::milliseconds timeout);

    int fd_ = -1;
};

} // namespace ostrel::test
