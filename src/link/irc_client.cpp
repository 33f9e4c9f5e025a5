/*
 * Turns each server message into lines to answer with and events to report, without doing any
 * input or output itself. Take tests the command from top to bottom and the first branch that fits
 * ends the call, so the order of the branches is part of the logic: session messages and special
 * numerics come first, then the general join refusal, then what users do. Three members carry the
 * state between calls: nick_ tells the link's own messages from other people's, registered_
 * decides what a refused nick means, and joined_ decides whether an error about the channel
 * refuses a join.
 */
#include "link/irc_client.h"

#include <charconv>

namespace mx {
namespace {

// Numeric replies the link acts on.
constexpr std::string_view kWelcome = "001";
constexpr std::string_view kSupport = "005";
constexpr std::string_view kNames = "353";
constexpr std::string_view kWhoisAccount = "330";
constexpr std::string_view kWhoisEnd = "318";
constexpr std::string_view kCannotSend = "404";
constexpr std::string_view kNickInUse = "433";
constexpr std::string_view kNickCollision = "436";
constexpr std::string_view kNickUnavailable = "437";
constexpr std::string_view kErroneousNick = "432";
// The server refuses the connection itself: a wrong password, a ban, no access from here.
constexpr std::string_view kConnectionRefused[] = {"464", "465", "463"};
// Refusals of a join that asking again cannot cure: banned, a wrong key, no such channel or
// one that cannot be.  Others (full, invite only, a registered nick needed, ...) may pass.
constexpr std::string_view kJoinBarred[] = {"474", "475", "403", "476"};

// True for "400" to "599", compared as text: "474" passes, while "001" fails on its first
// character and "PING" on its length.
bool isError(std::string_view command) {
    return command.size() == 3 && (command[0] == '4' || command[0] == '5') && command[1] >= '0' &&
           command[1] <= '9' && command[2] >= '0' && command[2] <= '9';
}

// The server's words of an error numeric: its last parameter, after the target(s).
std::string words(const IrcMessage& m) { return m.params.size() >= 2 ? m.params.back() : ""; }

}  // namespace

// settings_.nick stays the wanted nick for the whole session, while nick_ follows the one in use;
// NextNick and Regain rely on the two being kept apart.
IrcClient::IrcClient(IrcSettings settings)
    : settings_(std::move(settings)), nick_(settings_.nick) {}

// PASS has to go out before NICK and USER, because those two complete the registration the
// password is meant for. With no password the line is left out rather than sent empty.
std::vector<std::string> IrcClient::Start() {
    std::vector<std::string> lines;
    if (!settings_.password.empty()) lines.push_back(FormatIrcLine("PASS", {settings_.password}));
    lines.push_back(FormatIrcLine("NICK", {nick_}));
    lines.push_back(FormatIrcLine("USER", {settings_.user, "0", "*", settings_.realName}));
    return lines;
}

std::string IrcClient::Join() const {
    if (settings_.channelKey.empty()) return FormatIrcLine("JOIN", {settings_.channel});
    return FormatIrcLine("JOIN", {settings_.channel, settings_.channelKey});
}

// Only builds the request. nick_ changes when the server confirms it with a NICK message, so a
// refused try leaves the link's idea of its own nick correct.
std::optional<std::string> IrcClient::Regain() const {
    if (!registered_ || IrcNamesEqual(nick_, settings_.nick)) return std::nullopt;
    return FormatIrcLine("NICK", {settings_.nick});
}

void IrcClient::Take(const IrcMessage& m, std::vector<std::string>& send,
                     std::vector<IrcEvent>& events) {
    const std::string& c = m.command;
    if (c == "PING") {
        send.push_back(FormatIrcLine("PONG", {m.Param(0)}));
        return;
    }
    if (c == "PONG") {
        events.push_back({IrcEvent::Kind::Pong, {}, m.params.empty() ? "" : m.params.back()});
        return;
    }
    if (c == "ERROR") {
        events.push_back({IrcEvent::Kind::Closing, {}, "the server said: " + m.Param(0)});
        return;
    }
    if (c == kWelcome) {
        registered_ = true;
        // The welcome is addressed to the nick the server registered, which is the authority if it
        // differs from the one asked for. An empty parameter keeps the nick already held.
        if (!m.Param(0).empty()) nick_ = m.Param(0);
        send.push_back(Join());
        return;
    }
    if (c == kSupport) {
        for (const std::string& token : m.params) {
            // Tokens look like "NICKLEN=30"; the number starts after the eight characters of the
            // name and its equals sign. It counts only if the digits reach the end of the token
            // and give at least 1, so "NICKLEN=" or "NICKLEN=3x" leaves the length as it was.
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
        // Before registration the server waits for another NICK; afterwards (a try to take
        // the wanted nick back) the old one stays, and so does the link.
        if (registered_) return;
        // The number goes behind the wanted nick, not behind the last one refused, so "Board"
        // leads to "Board1" and then "Board2", not "Board12".
        nick_ = NextNick(settings_.nick, ++nickAttempt_, nickLength_);
        send.push_back(FormatIrcLine("NICK", {nick_}));
        return;
    }
    if (c == kErroneousNick) {
        // After registration this can only answer a later nick change; the link keeps its nick and
        // goes on, so nothing is reported.
        if (!registered_)
            events.push_back({IrcEvent::Kind::Closing,
                              {},
                              "the server refuses the nick " + nick_ + ": " + words(m),
                              false});
        return;
    }
    for (std::string_view refused : kConnectionRefused) {
        if (c == refused) {
            events.push_back(
                {IrcEvent::Kind::Closing, {}, "the server refuses the link: " + words(m), false});
            return;
        }
    }
    // Must stand before the general join refusal further down: this numeric also names the
    // channel, and would be reported there as Refused while joined_ is false.
    if (c == kCannotSend && IrcNamesEqual(m.Param(1), settings_.channel)) {
        events.push_back({IrcEvent::Kind::Unsent, {}, words(m)});
        return;
    }
    // The first parameter of a numeric is the link's own nick, so the nick asked about is the
    // second and the account the third.
    if (c == kWhoisAccount && m.params.size() >= 3) {
        events.push_back({IrcEvent::Kind::Account, m.Param(1), m.Param(2)});
        return;
    }
    if (c == kWhoisEnd && m.params.size() >= 2) {
        events.push_back({IrcEvent::Kind::WhoisEnd, m.Param(1), {}});
        return;
    }
    // The parameters are the link's nick, a channel symbol, the channel and the list of names,
    // hence at least four with the channel third.
    if (c == kNames && m.params.size() >= 4 && IrcNamesEqual(m.Param(2), settings_.channel)) {
        const std::string& names = m.params.back();
        // For "@Sue +Bob" the first pass cuts at 4 and yields "Sue", the second starts at 5 and
        // yields "Bob". Doubled or trailing spaces give an empty name, which is skipped, as is the
        // link's own nick.
        for (size_t at = 0; at < names.size();) {
            size_t end = names.find(' ', at);
            if (end == std::string::npos) end = names.size();
            std::string_view name(names.data() + at, end - at);
            // Channel status prefixes: "@op", "+voice", and the others servers use.
            while (!name.empty() &&
                   std::string_view("@+%&~!").find(name.front()) != std::string_view::npos)
                name.remove_prefix(1);
            if (!name.empty() && !IrcNamesEqual(name, nick_))
                events.push_back({IrcEvent::Kind::Arrived, std::string(name), {}});
            at = end + 1;
        }
        return;
    }
    // Any other error that names the channel while the link is not in it refuses the join.
    if (isError(c) && !joined_ && IrcNamesEqual(m.Param(1), settings_.channel)) {
        // Sets the event's curable flag: "474" is in the list and gives false, while "471" is not
        // and gives true, so the join may be asked for again.
        bool barred = false;
        for (std::string_view b : kJoinBarred) barred = barred || c == b;
        events.push_back({IrcEvent::Kind::Refused,
                          {},
                          "cannot join " + settings_.channel + ": " + words(m) + " (" + c + ")",
                          !barred});
        return;
    }
    const std::string nick = m.Nick();
    const bool fromMe = IrcNamesEqual(nick, nick_);
    if (c == "NICK") {
        if (fromMe) {
            // This is where a Regain takes effect. Were nick_ left behind, the link would no
            // longer recognise its own messages.
            nick_ = m.Param(0);
            return;
        }
        events.push_back({IrcEvent::Kind::Renamed, nick, m.Param(0)});
        // The wanted nick is free now.
        if (IrcNamesEqual(nick, settings_.nick))
            if (auto again = Regain()) send.push_back(*again);
        return;
    }
    if (c == "QUIT" && !fromMe) {
        events.push_back({IrcEvent::Kind::Gone, nick, {}});
        // Whoever held the wanted nick has left the network, so it is asked for at once. Regain
        // gives nothing if the link already has it.
        if (IrcNamesEqual(nick, settings_.nick))
            if (auto again = Regain()) send.push_back(*again);
        return;
    }
    if (c == "JOIN" && IrcNamesEqual(m.Param(0), settings_.channel)) {
        if (!fromMe) {
            events.push_back({IrcEvent::Kind::Arrived, nick, {}});
            return;
        }
        // The server's echo of the link's own JOIN is the proof of being in, not the sending of
        // it. A repeated echo while joined_ is true reports nothing.
        if (!joined_) events.push_back({IrcEvent::Kind::Joined, {}, {}});
        joined_ = true;
        return;
    }
    if (c == "PART" && !fromMe && IrcNamesEqual(m.Param(0), settings_.channel)) {
        events.push_back({IrcEvent::Kind::Gone, nick, {}});
        return;
    }
    if (c == "KICK" && IrcNamesEqual(m.Param(0), settings_.channel)) {
        // The second parameter is the one kicked; the sender is the one who did it.
        if (!IrcNamesEqual(m.Param(1), nick_)) {
            events.push_back({IrcEvent::Kind::Gone, m.Param(1), {}});
            return;
        }
        // Back in on the same connection: a new one would leave this one behind, holding
        // the nick.
        joined_ = false;
        events.push_back({IrcEvent::Kind::Parted, nick, m.Param(2)});
        send.push_back(Join());
        return;
    }
    if ((c == "PRIVMSG" || c == "NOTICE") && !fromMe && m.params.size() >= 2) {
        if (IrcNamesEqual(m.Param(0), nick_)) {
            // The true before the notice flag is only curable's default, spelled out to reach the
            // field behind it.
            events.push_back({IrcEvent::Kind::Private, nick, m.Param(1), true, c == "NOTICE"});
            return;
        }
        // A NOTICE to the channel is dropped: by IRC custom notices get no automatic reaction, and
        // only a PRIVMSG counts as speech.
        if (c == "PRIVMSG" && IrcNamesEqual(m.Param(0), settings_.channel))
            events.push_back({IrcEvent::Kind::Speech, nick, m.Param(1)});
        return;
    }
}

}  // namespace mx
