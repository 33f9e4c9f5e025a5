#pragma once
// The link's side of one IRC connection as a state machine without a socket: it says what to
// send on start (PASS, NICK, USER), answers what the server sends (PING, a nick in use, the
// welcome, the JOIN), and reports what the link acts on (in the channel, a line spoken in it,
// a reason to give up the connection).  The run loop moves bytes; this decides.
#include <optional>
#include <string>
#include <vector>

#include "link/irc_message.h"
#include "link/sasl.h"

namespace mx {

struct IrcSettings {
    std::string nick;
    std::string user = "murmurix";
    std::string realName = "Murmurix board link";
    std::string channel;
    std::string password;  // empty: none
};

struct IrcEvent {
    enum class Kind {
        Joined,   // in the channel: lines may go
        Speech,   // a PRIVMSG in the channel: nick, text
        Parted,   // out of the channel (kicked): lines wait until joined again
        Closing,  // the server ended the session or refused it: why
    };
    Kind kind;
    std::string nick;
    std::string text;
};

class IrcClient {
public:
    explicit IrcClient(IrcSettings settings);

    /// Logs in by SASL PLAIN before registering (sasl.h), the password not sent by PASS;
    /// called before Start.
    void UseSasl(std::string account, std::string password) {
        sasl_.emplace(std::move(account), std::move(password));
    }
    /// The lines that open the session.
    std::vector<std::string> Start();
    /// Takes one message from the server: the lines to answer with go to `send` (at once,
    /// unpaced: they keep the session alive), what the link acts on to `events`.
    void Take(const IrcMessage& m, std::vector<std::string>& send, std::vector<IrcEvent>& events);

    bool Joined() const { return joined_; }
    bool Registered() const { return registered_; }
    const std::string& Nick() const { return nick_; }
    const std::string& Channel() const { return settings_.channel; }

private:
    IrcSettings settings_;
    std::optional<SaslPlain> sasl_;
    std::string nick_;
    int nickAttempt_ = 0;
    size_t nickLength_ = 9;  // RFC 2812's; the server's 005 NICKLEN may say more
    bool registered_ = false;
    bool joined_ = false;
};

}  // namespace mx
