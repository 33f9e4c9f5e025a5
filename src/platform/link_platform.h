#pragma once
// The platform of the chat-network link: a process with no caller, no port and no local
// console.  Its one wait covers the message ring (an inotify watch), the connection to the
// chat server and the signal wake-up; SIGTERM and SIGINT ask it to stop, which the link reads
// from stopRequested() and answers by leaving the node table in order.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_watch.h"
#include "platform/platform.h"

namespace mx {

class SignalHandlers;

class LinkPlatform : public Platform {
public:
    LinkPlatform();
    ~LinkPlatform() override;

    Clock& clock() override { return clock_; }
    Port& port() override { return port_; }
    Port& openPort(const PortSettings&) override { return port_; }
    Keyboard& keyboard() override { return keyboard_; }
    ScreenModel& screen() override { return screen_; }
    /// Waits up to maxTicks (see waitMs).
    void idle(uint32_t maxTicks) override;
    void watchFile(const std::string& path) override { watch_.Add(path); }
    std::string getEnv(const std::string& name) override;

    /// The connection's descriptor to wait on too (-1: none).
    void setNetworkFd(int fd) { networkFd_ = fd; }
    /// Waits until the ring changes, the network has input, a signal comes, or `ms` pass
    /// (at most a second while the ring may change unseen).  True when the network woke it.
    bool waitMs(int64_t ms);
    /// True once SIGTERM, SIGINT or SIGHUP has come.
    bool stopRequested();
    /// Milliseconds of the monotonic clock.
    int64_t monotonicMs() const;

private:
    std::unique_ptr<SignalHandlers> signals_;
    SystemClock clock_;
    NullPort port_;
    NoKeyboard keyboard_;
    ScreenModel screen_;
    FileWatch watch_;
    int networkFd_ = -1;
    bool stop_ = false;
};

}  // namespace mx
