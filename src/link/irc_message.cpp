/*
 * Converts between raw bytes and IRC messages. IrcLineReader cuts received bytes into lines of the
 * form ParseIrcLine takes apart, and FormatIrcLine builds a line that cannot break into two. The
 * CTCP helpers wrap and unwrap the text parameter of a message, and the name helpers share one
 * folding, so equality and lookup keys agree. Only the line reader keeps state between calls.
 */
#include "link/irc_message.h"

namespace mx {
namespace {

bool unsafe(char c) { return c == '\r' || c == '\n' || c == '\0'; }

std::string cleaned(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!unsafe(c)) out += c;
    return out;
}

// Works on single ASCII characters without a locale, so bytes of UTF-8 characters pass unchanged.
// "board{1}" and "Board[1]" fold to the same name.
char ircFold(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c == '{') return '[';
    if (c == '}') return ']';
    if (c == '|') return '\\';
    if (c == '^') return '~';
    return c;
}

// The length of `text` cut to at most `limit` bytes without splitting a UTF-8 character.
size_t utf8Cut(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    // text[cut] is the first byte left out; while it is a continuation byte the cut would split a
    // character, so it moves back. For "a" followed by a two-byte character and a limit of 2, the
    // cut goes from 2 to 1 and only "a" stays.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

}  // namespace

std::string IrcMessage::Nick() const {
    // "Sue!user@host" gives "Sue". A prefix with neither mark, such as a server's name, is
    // returned whole, since substr takes npos as up to the end.
    const size_t end = prefix.find_first_of("!@");
    return prefix.substr(0, end);
}

const std::string& IrcMessage::Param(size_t i) const {
    // The result is a reference, so the empty string must outlive the call. A reference to a real
    // parameter lives only as long as the message.
    static const std::string none;
    return i < params.size() ? params[i] : none;
}

std::optional<IrcMessage> ParseIrcLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    IrcMessage m;
    auto skipSpaces = [&] {
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    };
    // Takes the text up to the next space and leaves that space in place for skipSpaces; at the
    // end of the line it gives an empty word.
    auto word = [&] {
        const size_t end = line.find(' ');
        std::string_view w = line.substr(0, end);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
        return std::string(w);
    };
    // IRCv3 message tags ("@time=...") come before the prefix; the link asks for none, but
    // a server may send them anyway.
    if (!line.empty() && line.front() == '@') {
        word();
        skipSpaces();
    }
    if (!line.empty() && line.front() == ':') {
        line.remove_prefix(1);
        m.prefix = word();
        skipSpaces();
    }
    m.command = word();
    if (m.command.empty()) return std::nullopt;
    for (char& c : m.command)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    while (true) {
        skipSpaces();
        if (line.empty()) break;
        // A colon opens the trailing parameter only at the start of a word, so "a:b" stays a
        // middle one. "PRIVMSG #a :hi all" gives "#a" and "hi all".
        if (line.front() == ':') {
            m.params.emplace_back(line.substr(1));
            break;
        }
        m.params.push_back(word());
    }
    return m;
}

// pending_ and discarding_ survive between calls, so a line may arrive in pieces of any size.
// Empty lines are not returned.
std::vector<std::string> IrcLineReader::Feed(std::string_view bytes) {
    std::vector<std::string> lines;
    for (char c : bytes) {
        if (c == '\n') {
            if (!discarding_) {
                if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
                if (!pending_.empty()) lines.push_back(pending_);
            }
            pending_.clear();
            discarding_ = false;
            continue;
        }
        if (discarding_) continue;
        pending_ += c;
        // Dropping the text here bounds the memory an endless line can take. discarding_ then
        // swallows the rest, which would otherwise look like a line of its own; the next line feed
        // ends that.
        if (pending_.size() > kIrcLineMax) {
            pending_.clear();
            discarding_ = true;
        }
    }
    return lines;
}

std::string FormatIrcLine(std::string_view command, const std::vector<std::string>& params) {
    std::string line = cleaned(command);
    for (size_t i = 0; i < params.size(); ++i) {
        std::string p = cleaned(params[i]);
        const bool last = i + 1 == params.size();
        line += ' ';
        if (last && (p.empty() || p.find(' ') != std::string::npos || p.front() == ':')) {
            line += ':';
        } else if (!last) {
            // A middle parameter cannot hold a space or start with ":".
            for (char& c : p)
                if (c == ' ') c = '_';
            if (!p.empty() && p.front() == ':') p.front() = '_';
        }
        line += p;
    }
    // Two bytes are kept back for the CR LF, so the text is cut at 510 and a long trailing
    // parameter loses its end.
    line.resize(utf8Cut(line, kIrcLineMax - 2));
    line += "\r\n";
    return line;
}

std::optional<std::string> CtcpActionText(std::string_view text) {
    // The literal is in two pieces because a hex escape takes every hex digit that follows: in one
    // piece, the A and C of ACTION would become part of the number.
    constexpr std::string_view kOpen =
        "\x01"
        "ACTION";
    if (text.substr(0, kOpen.size()) != kOpen) return std::nullopt;
    text.remove_prefix(kOpen.size());
    if (!text.empty() && text.back() == '\x01') text.remove_suffix(1);
    if (!text.empty() && text.front() != ' ') return std::nullopt;  // "\x01ACTIONS": another
    // One space is the separator; further ones belong to the text. With nothing after ACTION the
    // result is an empty text, not nothing.
    if (!text.empty()) text.remove_prefix(1);
    return std::string(text);
}

std::string CtcpAction(std::string_view text) {
    return "\x01"
           "ACTION " +
           std::string(text) + "\x01";
}

std::string Ctcp(std::initializer_list<std::string_view> words) {
    std::string out(1, '\x01');
    for (std::string_view w : words) {
        if (out.size() > 1) out += ' ';
        out += w;
    }
    out += '\x01';
    return out;
}

bool IsCtcp(std::string_view text) { return !text.empty() && text.front() == '\x01'; }

std::string NextNick(std::string_view base, int attempt, size_t maxLength) {
    const std::string number = std::to_string(attempt);
    // The base gives way to the number: "Murmurix" at attempt 10 with a limit of 9 keeps 7
    // characters and becomes "Murmuri10".
    const size_t keep = maxLength > number.size() ? maxLength - number.size() : 1;
    return std::string(base.substr(0, keep)) + number;
}

bool IrcNamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ircFold(a[i]) != ircFold(b[i])) return false;
    return true;
}

std::string IrcFolded(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = ircFold(c);
    return out;
}

}  // namespace mx
