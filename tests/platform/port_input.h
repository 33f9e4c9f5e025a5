#pragma once
// What a port has received, for the port tests, and waits for what reaches a descriptor, so
// that a test waits for the event it checks instead of sleeping and hoping.
#include <poll.h>
#include <sys/ioctl.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/port.h"

namespace mx::test {

/// Waits up to five seconds for `events` on fd (an error or a hang-up ends the wait too);
/// true when something came.  Nothing is read.
inline bool waitForEvents(int fd, short events,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

/// Waits up to five seconds until at least `count` bytes lie unread in fd's input queue (a
/// terminal's or a socket's); true when they do.  Nothing is read.
inline bool waitForQueued(int fd, int count,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) != 0) return false;
        if (queued >= count) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// Reads up to `count` characters from the port, waiting up to five seconds for them to
/// arrive; stops early when the carrier is lost.
inline std::string receive(Port& port, size_t count) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < count && !port.CarrierLost() && std::chrono::steady_clock::now() < end) {
        if (port.CharsWaiting())
            got += static_cast<char>(port.ReadChar());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

}  // namespace mx::test
