#include "link/irc_client.h"

#include <charconv>

namespace mx {
namespace {

// Numeric replies the link acts on.
constexpr std::string_view kWelcome = "001";
constexpr std::string_view kSupport = "005";
constexpr std::string_view kNickInUse = "433";
constexpr std::string_view kNickCollision = "436";
constexpr std::string_view kNickUnavailable = "437";
constexpr std::string_view kErroneousNick = "432";
constexpr std::string_view kPasswordMismatch = "464";
constexpr std::string_view kYoureBanned = "465";
// The channel refuses the join: full, invite only, banned, needs a key, too many channels.
constexpr std::string_view kJoinRefused[] = {"471", "473", "474", "475", "405", "403", "476"};

}  // namespace

IrcClient::IrcClient(IrcSettings settings)
    : settings_(std::move(settings)), nick_(settings_.nick) {}

std::vector<std::string> IrcClient::Start() {
    std::vector<std::string> lines;
    if (sasl_) {
        lines.push_back(SaslPlain::Opening());
    } else if (!settings_.password.empty()) {
        lines.push_back(FormatIrcLine("PASS", {settings_.password}));
    }
    lines.push_back(FormatIrcLine("NICK", {nick_}));
    lines.push_back(FormatIrcLine("USER", {settings_.user, "0", "*", settings_.realName}));
    return lines;
}

void IrcClient::Take(const IrcMessage& m, std::vector<std::string>& send,
                     std::vector<IrcEvent>& events) {
    const std::string& c = m.command;
    if (c == "PING") {
        send.push_back(FormatIrcLine("PONG", {m.Param(0)}));
        return;
    }
    if (sasl_ && !registered_ && SaslPlain::Concerns(m)) {
        if (std::optional<std::string> why = sasl_->Take(m, send))
            events.push_back({IrcEvent::Kind::Closing, {}, std::move(*why)});
        return;
    }
    if (c == "ERROR") {
        events.push_back({IrcEvent::Kind::Closing, {}, "the server said: " + m.Param(0)});
        return;
    }
    if (c == kWelcome) {
        registered_ = true;
        if (!m.Param(0).empty()) nick_ = m.Param(0);
        send.push_back(FormatIrcLine("JOIN", {settings_.channel}));
        return;
    }
    if (c == kSupport) {
        for (const std::string& token : m.params) {
            if (token.rfind("NICKLEN=", 0) != 0) continue;
            size_t length = 0;
            const char* begin = token.data() + 8;
            auto [end, error] = std::from_chars(begin, token.data() + token.size(), length);
            if (error == std::errc() && end == token.data() + token.size() && length >= 1)
                nickLength_ = length;
        }
        return;
    }
    if (c == kNickInUse || c == kNickCollision || c == kNickUnavailable) {
        // Before registration the server waits for another NICK; afterwards the old one
        // stays, and so does the link.
        if (registered_) return;
        nick_ = NextNick(settings_.nick, ++nickAttempt_, nickLength_);
        send.push_back(FormatIrcLine("NICK", {nick_}));
        return;
    }
    if (c == kErroneousNick && !registered_) {
        events.push_back({IrcEvent::Kind::Closing,
                          {},
                          "the server refuses the nick " + nick_ + ": " + m.Param(2)});
        return;
    }
    if (c == kPasswordMismatch || c == kYoureBanned) {
        events.push_back(
            {IrcEvent::Kind::Closing, {}, "the server refuses the link: " + m.Param(1)});
        return;
    }
    for (std::string_view refused : kJoinRefused) {
        if (c == refused && IrcNamesEqual(m.Param(1), settings_.channel)) {
            events.push_back({IrcEvent::Kind::Closing,
                              {},
                              "cannot join " + settings_.channel + ": " + m.Param(2)});
            return;
        }
    }
    const std::string nick = m.Nick();
    const bool fromMe = IrcNamesEqual(nick, nick_);
    if (c == "NICK" && fromMe) {
        nick_ = m.Param(0);
        return;
    }
    if (c == "JOIN" && fromMe && IrcNamesEqual(m.Param(0), settings_.channel)) {
        if (!joined_) events.push_back({IrcEvent::Kind::Joined, {}, {}});
        joined_ = true;
        return;
    }
    if (c == "KICK" && IrcNamesEqual(m.Param(0), settings_.channel) &&
        IrcNamesEqual(m.Param(1), nick_)) {
        joined_ = false;
        events.push_back({IrcEvent::Kind::Parted, nick, m.Param(2)});
        send.push_back(FormatIrcLine("JOIN", {settings_.channel}));
        return;
    }
    if (c == "PRIVMSG" && !fromMe && IrcNamesEqual(m.Param(0), settings_.channel) &&
        m.params.size() >= 2) {
        events.push_back({IrcEvent::Kind::Speech, nick, m.Param(1)});
        return;
    }
}

}  // namespace mx
