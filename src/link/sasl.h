#pragma once
// SASL PLAIN (RFC 4616) by IRCv3 capability negotiation, for networks that want their
// clients logged in before they may register:
//     -> CAP LS 302, NICK, USER          (the server holds the registration)
//     <- CAP * LS [*] :... sasl[=PLAIN,...] ...   (more lines while "*" comes first)
//     -> CAP REQ :sasl                   <- CAP * ACK :sasl
//     -> AUTHENTICATE PLAIN              <- AUTHENTICATE +
//     -> AUTHENTICATE base64(account NUL account NUL password), in 400-byte pieces
//     <- 900 and 903                     -> CAP END: the welcome follows
// A server that offers no SASL, or no PLAIN, a refused request and a failed login (902,
// 904, 905, 906) end the session with the server's words; the password never shows in
// them.
#include <optional>
#include <string>
#include <vector>

#include "link/irc_message.h"

namespace mx {

class SaslPlain {
public:
    SaslPlain(std::string account, std::string password);

    /// The line that opens the negotiation (before NICK and USER).
    static std::string Opening();
    /// True for a message that belongs to the negotiation.
    static bool Concerns(const IrcMessage& m);
    /// Takes such a message: lines to send go to `send`; a reason to give up the session
    /// comes back.
    std::optional<std::string> Take(const IrcMessage& m, std::vector<std::string>& send);
    bool Done() const { return done_; }

private:
    std::string account_, password_;
    std::string offered_;  // the capabilities listed so far
    bool requested_ = false;
    bool done_ = false;
};

/// Base64 (RFC 4648) of bytes.
std::string Base64(std::string_view bytes);

}  // namespace mx
