#pragma once
// The chat server a user would otherwise pick, as a baseline: Debian's ngircd, started here on
// a free loopback port with its flood throttle off, and raw IRC clients on TCP.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chat_installation.h"
#include "loopback.h"

namespace mx::bench {

class IrcServer {
public:
    /// Debian's /usr/sbin/ngircd, or the program MX_NGIRCD names.
    static std::string Program();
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
class IrcClient : public SocketClient {
public:
    /// Connects, registers as `nick` and joins `channel`; false when any step fails in time.
    bool Join(int port, const std::string& nick, const std::string& channel);
    void SendLine(std::string_view line);  // the line without its CR LF

protected:
    // The server's keep-alive is answered, as every client does.
    void take(const char* bytes, size_t count) override;

private:
    size_t answered_ = 0;  // how far PINGs have been looked for
};

}  // namespace mx::bench
