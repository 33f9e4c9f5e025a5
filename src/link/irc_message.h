#pragma once
// IRC protocol lines (RFC 1459 and 2812): the parser for what a server sends and the
// formatter for what the link sends.  A line is
//     [":" prefix " "] command {" " middle} [" :" trailing]
// at most 512 bytes with its CR LF.  Both sides are pure, so they are tested and fuzzed
// byte by byte; nothing here touches the network.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

/// The longest line the protocol allows, CR LF included.
inline constexpr size_t kIrcLineMax = 512;

struct IrcMessage {
    std::string prefix;   // without its ":"; empty when the line has none
    std::string command;  // upper case as sent: "PRIVMSG", "PING", or three digits "433"
    std::vector<std::string> params;  // the trailing parameter last, without its ":"

    /// The sender's nick: the prefix up to "!" or "@".
    std::string Nick() const;
    /// A parameter, or empty when there are fewer.
    const std::string& Param(size_t i) const;
};

/// One line as received, without its line end (a trailing CR is removed).  Nothing for a
/// line that holds no command.
std::optional<IrcMessage> ParseIrcLine(std::string_view line);

/// Splits received bytes into lines: the complete lines from `buffer` are returned and
/// removed; an unfinished line stays.  A line longer than kIrcLineMax without an end is
/// dropped whole (the rest of it, up to its end, too): no server sends one.
class IrcLineReader {
public:
    std::vector<std::string> Feed(std::string_view bytes);

private:
    std::string pending_;
    bool discarding_ = false;
};

/// A line to send, with its CR LF.  The last parameter is written as the trailing one when
/// it is empty, holds a space or starts with ":".  CR, LF and NUL, which would end or break
/// the line, are left out of every parameter, and the line is cut (at a UTF-8 character's
/// start) to fit kIrcLineMax.
std::string FormatIrcLine(std::string_view command, const std::vector<std::string>& params);

/// The text of a CTCP ACTION ("\x01ACTION waves\x01", the closing byte optional), or nothing
/// when the text is not one.
std::optional<std::string> CtcpActionText(std::string_view text);
/// The CTCP ACTION form of a text.
std::string CtcpAction(std::string_view text);
/// A CTCP request of the given words, one space between them: "\x01WORD a b\x01".
std::string Ctcp(std::initializer_list<std::string_view> words);
/// True when the text is a CTCP request of any kind (it starts with byte 1).
bool IsCtcp(std::string_view text);

/// The nick to try after `nick` was refused as in use (433): the base with a number behind
/// it, "Board" -> "Board1" ... "Board9" -> "Board10", cut so that it stays within `maxLength`.
std::string NextNick(std::string_view base, int attempt, size_t maxLength);

/// Case-insensitive comparison of nicks and channel names as IRC servers fold them
/// (RFC 1459: "[]\~" are the upper case of "{}|^").
bool IrcNamesEqual(std::string_view a, std::string_view b);
/// A nick or channel name folded that way to its upper case: the key under which names that
/// IrcNamesEqual takes for one are kept.
std::string IrcFolded(std::string_view name);

}  // namespace mx
