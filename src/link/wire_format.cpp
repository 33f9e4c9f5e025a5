/*
 * Translates between a board's public traffic and the lines of the IRC channel. Outward,
 * ChannelLineFor cleans handle and text with NetworkText and has the Relay functions put the
 * speaker's "Handle@TAG" into the line. Inward, ReadSpeech recovers speaker, board and text, and
 * RingSpeakerName shortens the name for the ring. Relay names are believed only from a
 * Sender::Peer; anybody else speaks under their own nick, with an empty board standing for plain
 * IRC. No state is kept, but the two directions must agree on the format.
 */
#include "link/wire_format.h"

#include "link/irc_message.h"
#include "link/network_text.h"

namespace mx {
namespace {

bool isAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
// Capitals and digits only, as WireTag writes them; a tag in small letters is not read as a relay
// name.
bool isWireTagChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// These four characters delimit a name on the wire, so a handle holding one could not be read back
// whole.
bool isHandleChar(char c) { return c != ' ' && c != '<' && c != '>' && c != '@'; }

constexpr std::string_view kPlainIrcBoard = "IRC";

// A relay name starting at `at` in text: the handle before "@" runs back to a space or the
// start; the tag after it is 1-8 capitals and digits followed by no further letter or digit.
// Returns the end of the name, or npos.
struct NameAt {
    // Offsets into the searched text: the handle is [begin, at), the tag [at + 1, end).
    size_t begin = 0, at = 0, end = 0;
};

// In "Bob@BETA waves" with at = 3, begin becomes 0 and end 8. "Bob@Beta" fails: the tag stops
// after "B" and a letter follows.
std::optional<NameAt> relayNameAround(std::string_view text, size_t at) {
    size_t begin = at;
    while (begin > 0 && isHandleChar(text[begin - 1])) --begin;
    if (begin == at) return std::nullopt;
    size_t end = at + 1;
    while (end < text.size() && isWireTagChar(text[end])) ++end;
    const size_t tagLength = end - at - 1;
    if (tagLength == 0 || tagLength > kBoardTagMax) return std::nullopt;
    if (end < text.size() && isAlnum(text[end])) return std::nullopt;
    return NameAt{begin, at, end};
}

}  // namespace

// Small letters are accepted here, though not on the wire, because WireTag raises them before a
// tag is sent.
bool ValidBoardTag(std::string_view tag) {
    if (tag.empty() || tag.size() > kBoardTagMax) return false;
    for (char c : tag)
        if (!isAlnum(c)) return false;
    return true;
}

std::string WireTag(std::string_view tag) {
    std::string out(tag);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string RelayName(std::string_view handle, std::string_view tag) {
    return std::string(handle) + "@" + WireTag(tag);
}

std::string RelayLine(std::string_view handle, std::string_view tag, std::string_view text) {
    // Appended rather than "<" + temporary: GCC 12 warns falsely (-Wrestrict) on that join.
    std::string line = "<";
    line.append(RelayName(handle, tag)).append("> ").append(text);
    return line;
}

std::string RelayAction(std::string_view handle, std::string_view tag, std::string_view text) {
    const std::string name = RelayName(handle, tag);
    // An empty handle would be found at position 0 and put the name where no handle stood.
    if (!handle.empty()) {
        for (size_t pos = text.find(handle); pos != std::string_view::npos;
             pos = text.find(handle, pos + 1)) {
            const size_t end = pos + handle.size();
            // Whole words only: for Ann of ALPHA, "Ann waves" becomes "Ann@ALPHA waves", but
            // "Annie waves" becomes "Ann@ALPHA: Annie waves".
            const bool wordStart = pos == 0 || !isAlnum(text[pos - 1]);
            const bool wordEnd = end == text.size() || !isAlnum(text[end]);
            // Only where no other relay name could come first and pass for the actor.
            if (wordStart && wordEnd && text.substr(0, pos).find('@') == std::string_view::npos)
                return std::string(text.substr(0, pos)) + name + std::string(text.substr(end));
            // An "@" before this match also stands before every later one, so searching on is
            // pointless.
            if (wordStart && wordEnd) break;
        }
    }
    // In front, the name is the first one ReadSpeech meets, so the actor is still read correctly.
    return name + ": " + std::string(text);
}

std::optional<RemoteSpeech> ReadSpeech(std::string_view nick, std::string_view text,
                                       Sender sender) {
    RemoteSpeech speech;
    const bool peer = sender == Sender::Peer;
    // The literal is split because the A and C of ACTION are hex digits and would be taken into
    // the \x01 escape.
    if (text.substr(0, 8) ==
        "\x01"
        "ACTION ") {
        std::string_view body = text.substr(8);
        // The closing mark is optional, so an action that lost it is still read.
        if (!body.empty() && body.back() == '\x01') body.remove_suffix(1);
        if (body.empty()) return std::nullopt;
        speech.action = true;
        // Every relay name shown as the ring shows it; the first one is the actor.
        std::string shown;
        size_t copied = 0;
        // For anyone but a peer the loop does not run: the board stays empty and each "@" stays as
        // typed.
        for (size_t at = peer ? body.find('@') : std::string_view::npos;
             at != std::string_view::npos; at = body.find('@', at + 1)) {
            const std::optional<NameAt> name = relayNameAround(body, at);
            if (!name || name->begin < copied) continue;
            if (speech.board.empty()) {
                speech.speaker = std::string(body.substr(name->begin, at - name->begin));
                speech.board = std::string(body.substr(at + 1, name->end - at - 1));
            }
            // "Bob@BETA hugs Ann@ALPHA" becomes "Bob/BETA hugs Ann/ALPHA", with Bob of BETA as the
            // speaker. An "@" outside a relay name, as in "ann@example", is copied unchanged.
            shown.append(body.substr(copied, at - copied)).append("/");
            copied = at + 1;
        }
        shown.append(body.substr(copied));
        if (speech.board.empty()) {
            // Named with the mark of the network, so that the action of a nick that is also a
            // caller's handle cannot pass for that caller's.
            speech.speaker = std::string(nick);
            speech.text = std::string(nick) + "/" + std::string(kPlainIrcBoard) + " " + shown;
        } else {
            speech.text = shown;
        }
        return speech;
    }
    // Any other CTCP text is not speech and must not show up in MAIN.
    if (text.empty() || text.front() == '\x01') return std::nullopt;
    // "<Handle@TAG> text"
    if (peer && text.front() == '<') {
        const size_t close = text.find("> ");
        const size_t at = text.substr(0, close).rfind('@');
        // Position 0 holds the "<", so at > 1 demands a handle of at least one character. Both
        // offsets must be found before the lengths below are computed from them.
        if (close != std::string_view::npos && at != std::string_view::npos && at > 1) {
            const std::string_view handle = text.substr(1, at - 1);
            const std::string_view tag = text.substr(at + 1, close - at - 1);
            bool handleOk = true;
            for (char c : handle) handleOk = handleOk && isHandleChar(c);
            bool tagOk = !tag.empty() && tag.size() <= kBoardTagMax;
            for (char c : tag) tagOk = tagOk && isWireTagChar(c);
            if (handleOk && tagOk) {
                speech.speaker = std::string(handle);
                speech.board = std::string(tag);
                speech.text = std::string(text.substr(close + 2));
                // A well-formed name with nothing after it is dropped, not shown as a line by the
                // link's nick.
                if (speech.text.empty()) return std::nullopt;
                return speech;
            }
        }
    }
    // Ordinary IRC users and peer lines without a proper name end here. A user's "<Bob@BETA> hi"
    // keeps its brackets as text under the user's own nick, so it does not pass for Bob's.
    speech.speaker = std::string(nick);
    speech.text = std::string(text);
    return speech;
}

std::string RingSpeakerName(const RemoteSpeech& speech, size_t width) {
    const std::string_view board =
        speech.board.empty() ? kPlainIrcBoard : std::string_view(speech.board);
    // The handle is cut, never the board: at width 12, ALPHA and its slash leave 6 characters. A
    // width too small for the board leaves no handle, and the result may then exceed it.
    const size_t room = width > board.size() + 1 ? width - board.size() - 1 : 0;
    return speech.speaker.substr(0, room) + "/" + std::string(board);
}

std::optional<ChannelLine> ChannelLineFor(const PublicTraffic& traffic, std::string_view tag) {
    // The handle as the network reads it; a caller's handle holds no "@" or space.
    const std::string handle = NetworkText(traffic.handle);
    // Checked for every kind, since entering and leaving lines need a name too; only lines and
    // actions also need text.
    if (handle.empty()) return std::nullopt;
    const std::string text = NetworkText(traffic.text);
    ChannelLine line;
    switch (traffic.kind) {
        case PublicKind::Line:
            if (text.empty()) return std::nullopt;
            line.text = RelayLine(handle, tag, text);
            break;
        case PublicKind::Action:
            if (text.empty()) return std::nullopt;
            line.text = CtcpAction(RelayAction(handle, tag, text));
            break;
        // The peers' links keep their caller lists by the wording of these three notices, so
        // changing it breaks their presence tracking.
        case PublicKind::Entered:
            line.notice = true;
            line.text = RelayName(handle, tag) + " entered MAIN";
            break;
        case PublicKind::Left:
            line.notice = true;
            line.text = RelayName(handle, tag) + " left MAIN";
            break;
        case PublicKind::LostConnection:
            line.notice = true;
            line.text = RelayName(handle, tag) + " lost the connection";
            break;
    }
    return line;
}

}  // namespace mx
