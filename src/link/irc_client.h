#pragma once
// The link's side of one IRC connection as a state machine without a socket: it says what to
// send on start (PASS, NICK, USER), answers what the server sends (PING, a nick in use, the
// welcome, the JOIN), and reports what the link acts on (in the channel, a line spoken in it,
// a refusal in the server's words, a reason to give up the connection).  The run loop moves
// bytes and keeps the time; this decides.
#include <optional>
#include <string>
#include <vector>

#include "link/irc_message.h"

namespace mx {

struct IrcSettings {
    std::string nick;
    std::string user = "murmurix";
    std::string realName = "Murmurix board link";
    std::string channel;
    std::string password;    // empty: none
    std::string channelKey;  // empty: none
};

struct IrcEvent {
    enum class Kind {
        Joined,    // in the channel: lines may go
        Speech,    // a PRIVMSG in the channel: nick, text
        Parted,    // out of the channel (kicked by nick, text the reason): a JOIN is on its way
        Refused,   // the channel refuses the join: text in the server's words; the link
                   // asks again later on the same connection (Join)
        Closing,   // the server ended the session or refused it: why
        Unsent,    // the channel did not take a line of the link's (text: the server's words)
        Arrived,   // nick is in the channel (joined, or named when the link joined)
        Gone,      // nick left the channel or the network
        Renamed,   // nick is now text
        Private,   // a PRIVMSG (or, with notice set, a NOTICE) from nick to the link itself
        Pong,      // the server answered the link's PING with text
        Account,   // WHOIS: nick is logged in to the account text
        WhoisEnd,  // WHOIS: the answer about nick is complete
    };
    Kind kind;
    std::string nick;
    std::string text;
    // Closing and Refused: false when asking again the same way cannot help (a wrong
    // password or key, a ban, a nick the server refuses).  Private: true for a NOTICE.
    bool curable = true;
    bool notice = false;
};

class IrcClient {
public:
    explicit IrcClient(IrcSettings settings);

    /// The lines that open the session.
    std::vector<std::string> Start();
    /// Takes one message from the server: the lines to answer with go to `send` (at once,
    /// unpaced: they keep the session alive), what the link acts on to `events`.
    void Take(const IrcMessage& m, std::vector<std::string>& send, std::vector<IrcEvent>& events);

    /// The JOIN for the channel (with its key).
    std::string Join() const;
    /// The NICK that asks for the wanted nick again while the link has another; nothing when
    /// it has it or is not registered yet.
    std::optional<std::string> Regain() const;

    bool Joined() const { return joined_; }
    bool Registered() const { return registered_; }
    const std::string& Nick() const { return nick_; }
    const std::string& Channel() const { return settings_.channel; }

private:
    IrcSettings settings_;
    std::string nick_;
    int nickAttempt_ = 0;
    size_t nickLength_ = 9;  // RFC 2812's; the server's 005 NICKLEN may say more
    bool registered_ = false;
    bool joined_ = false;
};

}  // namespace mx
