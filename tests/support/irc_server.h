#pragma once
// A chat network for tests: Debian's ngircd with its default limits on a loopback port the
// kernel hands out, and a plain IRC client that joins a channel and reads what is said.
// MX_IRC_SERVER=inspircd or hybrid runs that server instead (support/irc_server_kinds.h).
//
//   IrcServer irc;
//   ASSERT_TRUE(irc.Start()) << irc.Why();
//   IrcPeer carol;
//   ASSERT_TRUE(carol.Join(irc.Port(), "carol", "#mx"));
//   carol.Say("#mx", "hello");
//   EXPECT_TRUE(carol.WaitFor("<Ann@ALPHA> hi", 10s));
//
// Every wait has a deadline; nothing is judged by a sleep.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace mx::test {

class IrcServer {
public:
    /// The chosen server's program (MX_IRC_SERVER, ngircd by default; MX_NGIRCD names an
    /// ngircd unpacked elsewhere, where the system has another IRC server package instead).
    static std::string Program();
    static bool Installed();

    IrcServer() = default;
    ~IrcServer();
    IrcServer(const IrcServer&) = delete;
    IrcServer& operator=(const IrcServer&) = delete;

    /// ngircd's own limits (what the links must live with), or none (a baseline that is
    /// not held back by its flood throttle).
    enum class Throttle { Defaults, Off };

    /// Starts on a free port (the kernel's choice); false, with Why(), when it did not come up.
    /// With tls, a second port takes TLS connections, with a certificate for 127.0.0.1 and
    /// localhost made for the run and signed by itself (CertFile(): the one to trust).
    bool Start(bool tls = false, Throttle throttle = Throttle::Defaults);
    /// Ends the server (SIGTERM, waited for): every connection to it is gone.
    void Stop();
    /// Starts it again on the same port.
    bool Restart();

    int Port() const { return port_; }
    int TlsPort() const { return tlsPort_; }
    std::string CertFile() const;
    pid_t Pid() const { return pid_; }
    const std::string& Why() const { return why_; }

private:
    bool startOn(int port);
    std::vector<std::string> ngircdCommand(int port);
    bool makeCertificate();

    std::unique_ptr<TempDir> dir_;
    pid_t pid_ = -1;
    int port_ = 0;
    int tlsPort_ = 0;
    Throttle throttle_ = Throttle::Defaults;
    std::string why_;
};

/// A plain IRC client on loopback.
class IrcPeer {
public:
    IrcPeer() = default;
    ~IrcPeer();
    IrcPeer(const IrcPeer&) = delete;
    IrcPeer& operator=(const IrcPeer&) = delete;

    /// Connects, registers as `nick` and joins `channel`; false when a step fails in time.
    bool Join(int port, const std::string& nick, const std::string& channel);
    /// A raw line, without its CR LF.
    void Send(std::string_view line);
    void Say(std::string_view channel, std::string_view text);

    /// Reads until `text` shows in what arrived from `from` on, or the time is up.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout, size_t from = 0);
    /// Reads what has arrived so far (without waiting).
    void Drain();
    const std::string& Received() const { return received_; }
    /// How often `text` occurs in what arrived.
    int Count(std::string_view text) const;

private:
    bool readOnce(int waitMs);

    int fd_ = -1;
    std::string received_;
    size_t answered_ = 0;
};

}  // namespace mx::test
