/*
 * Drives the inputtest driver's keyboard over a Unix stream socket. The constructor retries the
 * connection until a deadline, then exchanges version messages and rejects any other major
 * version. After that, `key` writes fixed-size key messages and `sync` sends a bare header whose
 * reply confirms the server has handled everything sent before. `send` writes every byte or
 * throws, and `receive` reads exactly the asked length before a shared deadline or returns false.
 * The object owns the socket and closes it on destruction.
 */
#include "SecondKeyboard.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace ostrel::test {

namespace {

// The driver's protocol (xf86-input-inputtest-protocol.h of the X server): messages of a length
// and a type, each a fixed layout in the machine's own byte order.
constexpr uint16_t protocolMajor = 1;
constexpr uint16_t protocolMinor = 1;
// The client's and the server's type numbers overlap (0 and 1 on both sides), so a type's meaning
// depends on which way it travels.
enum : uint32_t { clientVersion = 0, waitForSync = 1, keyEvent = 5 };
enum : uint32_t { serverVersion = 0, syncFinished = 1 };

// `length` counts the whole message, header included: a KeyMessage is 8 + 4 + 4 = 16 bytes.
struct Header {
    uint32_t length;
    uint32_t type;
};
struct VersionMessage {
    Header header;
    uint16_t majorVersion;
    uint16_t minorVersion;
};
struct KeyMessage {
    Header header;
    int32_t keycode;
    uint32_t isPress;
};

} // namespace

SecondKeyboard::SecondKeyboard(const std::string &socketPath, std::chrono::milliseconds timeout)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below includes the terminating NUL, so a path exactly as long as `sun_path` is
    // refused.
    if (socketPath.size() >= sizeof address.sun_path) {
        throw std::runtime_error("the keyboard's socket path is too long: " + socketPath);
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // The driver makes its socket when the server enables the device, a moment after the
    // server accepts clients.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each attempt uses a fresh socket and closes the one that failed, sleeping 20 ms between
    // tries; the deadline is checked only after a failure, so a zero timeout still makes one
    // attempt.
    for (;;) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ >= 0
            && ::connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            break;
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("no second keyboard answers at " + socketPath);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const VersionMessage asked{
        {sizeof(VersionMessage), clientVersion}, protocolMajor, protocolMinor};
    send(&asked, sizeof asked);
    VersionMessage told{};
    // Only the major version must match; a timeout or a closed socket fails the handshake too.
    if (!receive(&told, sizeof told, timeout) || told.header.type != serverVersion
        || told.majorVersion != protocolMajor) {
        ::close(fd_);
        // A destructor does not run for a constructor that throws, so the socket was closed just
        // above.
        throw std::runtime_error("the second keyboard's driver speaks another protocol");
    }
}

SecondKeyboard::~SecondKeyboard()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void SecondKeyboard::press(uint8_t keycode)
{
    key(keycode, true);
}

void SecondKeyboard::release(uint8_t keycode)
{
    key(keycode, false);
}

void SecondKeyboard::key(uint8_t keycode, bool press)
{
    const KeyMessage message{{sizeof(KeyMessage), keyEvent}, keycode, press ? 1u : 0u};
    send(&message, sizeof message);
}

bool SecondKeyboard::sync(std::chrono::milliseconds timeout)
{
    // A sync request is a header alone: 8 bytes with no payload.
    const Header asked{sizeof(Header), waitForSync};
    send(&asked, sizeof asked);
    Header told{};
    // False on a timeout, on a closed socket, or on a reply of another type.
    return receive(&told, sizeof told, timeout) && told.type == syncFinished;
}

void SecondKeyboard::send(const void *message, size_t length)
{
    const auto *bytes = static_cast<const char *>(message);
    // Short writes resume where they stopped and EINTR retries; a zero return or any other error
    // throws.
    while (length > 0) {
        const ssize_t written = ::write(fd_, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            throw std::runtime_error("the second keyboard's driver went away");
        }
        bytes += written;
        length -= size_t(written);
    }
}

bool SecondKeyboard::receive(void *message, size_t length, std::chrono::milliseconds timeout)
{
    auto *bytes = static_cast<char *>(message);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (length > 0) {
        // The deadline covers the whole message rather than each read: with 100 ms, a first part
        // arriving after 60 ms leaves 40 ms for the rest.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{fd_, POLLIN, 0};
        // A passed deadline, a poll timeout (0) or a poll error all give false.
        if (left.count() <= 0 || ::poll(&waiting, 1, int(left.count())) <= 0) {
            return false;
        }
        const ssize_t got = ::read(fd_, bytes, length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        length -= size_t(got);
    }
    return true;
}

} // namespace ostrel::test
