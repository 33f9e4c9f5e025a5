#pragma once
// The chat server a user would otherwise pick, as a baseline: Debian's ngircd, started here on
// a free loopback port with its flood throttle off, and raw IRC clients on TCP.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "caller_terminal.h"
#include "chat_installation.h"

namespace mx::bench {

class IrcServer {
public:
    static constexpr const char* kProgram = "/usr/sbin/ngircd";
    static bool Installed();

    /// Starts the server on a port the kernel gives; false (and why()) when it did not come up.
    bool Start();
    ~IrcServer();
    void Stop();

    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const std::string& Why() const { return why_; }

private:
    bool startOn(int port);

    std::unique_ptr<ScratchDir> dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string why_;
};

/// One raw IRC client on loopback, registered and in a channel.
class IrcClient {
public:
    IrcClient() = default;
    ~IrcClient();
    IrcClient(const IrcClient&) = delete;
    IrcClient& operator=(const IrcClient&) = delete;

    /// Connects, registers as `nick` and joins `channel`; false when any step fails in time.
    bool Join(int port, const std::string& nick, const std::string& channel);
    void Send(std::string_view line);  // the line without its CR LF
    /// Like CallerTerminal::WaitForOutput, on what the server sent.
    std::optional<SteadyClock::time_point> WaitFor(std::string_view text, size_t from,
                                                   std::chrono::milliseconds timeout);
    void Drain();
    const std::string& Received() const { return received_; }

private:
    bool readOnce(int waitMs);

    int fd_ = -1;
    std::string received_;
    size_t answered_ = 0;  // how far PINGs have been looked for
};

/// A TCP port on 127.0.0.1 that nothing listens on now, chosen by the kernel; 0 on failure.
int FreeLoopbackPort();

}  // namespace mx::bench
