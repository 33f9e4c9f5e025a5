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
#include "support/irc_server.h"

namespace mx::bench {

/// Debian's ngircd as the tests start it, with its flood throttle off: the baseline is the
/// server's relay, not its limits.
class IrcServer : public test::IrcServer {
public:
    bool Start() { return test::IrcServer::Start(false, Throttle::Off); }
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
