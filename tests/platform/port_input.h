#pragma once
// What a port has received, for the port tests.
#include <chrono>
#include <string>
#include <thread>

#include "platform/port.h"

namespace mx::test {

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
