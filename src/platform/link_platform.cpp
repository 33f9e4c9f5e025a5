/*
 * Waits in one poll() on the network connection, the file watch and the signal wake-up, and turns
 * signals into a lasting stop flag. idle() goes through waitMs(), which checks for a stop first,
 * drains the watch and the wake-up itself, and leaves network input for its caller to read.
 */
#include "platform/link_platform.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/environment.h"
#include "platform/signals.h"

namespace mx {
namespace {

constexpr int64_t kWaitWhileUnseenMs = 1000;
constexpr int64_t kLongestWaitMs = 60000;

}  // namespace

LinkPlatform::LinkPlatform() : signals_(std::make_unique<SignalHandlers>()) {}

LinkPlatform::~LinkPlatform() = default;

std::string LinkPlatform::getEnv(const std::string& name) { return EnvironmentValue(name); }

int64_t LinkPlatform::monotonicMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool LinkPlatform::stopRequested() {
    // Nothing resets stop_, so every later call answers true as well.
    if (TakeTerminateRequest() || HangupSeen()) stop_ = true;
    return stop_;
}

void LinkPlatform::idle(uint32_t maxTicks) {
    // 182 ticks last 10 seconds; adding 181 rounds up, so 1 tick waits 55 ms, not 54.
    waitMs(static_cast<int64_t>((uint64_t{maxTicks} * 10000 + 181) / 182));
}

bool LinkPlatform::waitMs(int64_t ms) {
    if (stopRequested()) return false;
    const int64_t longest = watch_.SeesAll() ? kLongestWaitMs : kWaitWhileUnseenMs;
    ms = std::clamp<int64_t>(ms, 0, longest);
    pollfd fds[3];
    nfds_t count = 0;
    int network = -1, watch = -1, signal = -1;
    auto add = [&](int fd, int& index) {
        // A source without a descriptor keeps index -1, which the checks after poll() skip.
        if (fd < 0) return;
        index = static_cast<int>(count);
        fds[count++] = pollfd{fd, POLLIN, 0};
    };
    add(networkFd_, network);
    add(watch_.Fd(), watch);
    add(SignalWakeFd(), signal);
    const int n = ::poll(fds, count, static_cast<int>(ms));
    // A time-out or a failed poll(), such as one a signal interrupted, drains nothing.
    if (n <= 0) return false;
    if (watch >= 0 && fds[watch].revents) watch_.Drain();
    if (signal >= 0 && fds[signal].revents) DrainSignalWake();
    return network >= 0 && fds[network].revents != 0;
}

}  // namespace mx
