/*
 * Logs in to the chat server by answering its messages one step at a time. Take gathers the
 * capability list, requests SASL, sends the encoded credentials when prompted and closes the
 * negotiation on success. offered_, requested_ and done_ carry the progress between calls, so
 * messages must be passed in the order they arrive. A returned string is the reason to give up;
 * nullopt means carry on, and once done_ is set everything is ignored.
 */
#include "link/sasl.h"

namespace mx {
namespace {

// An AUTHENTICATE line carries at most this much of the encoded answer.
constexpr size_t kPiece = 400;

bool oneOf(const std::string& c, std::initializer_list<std::string_view> list) {
    for (std::string_view s : list)
        if (c == s) return true;
    return false;
}

// Whether a capability list offers "sasl", with PLAIN among its mechanisms where it names any.
bool offersPlain(std::string_view caps) {
    for (size_t start = 0; start < caps.size();) {
        // Clamped because npos + 1 would wrap to 0 and start the scan over without end; with the
        // size instead, start passes the end and the loop stops.
        const size_t space = std::min(caps.find(' ', start), caps.size());
        const std::string_view cap = caps.substr(start, space - start);
        start = space + 1;
        if (cap == "sasl") return true;
        if (cap.substr(0, 5) != "sasl=") continue;
        std::string_view mechanisms = cap.substr(5);
        // The "<=" lets the last name be examined and a bare "sasl=" be looked at once, as an
        // empty name that does not match. For "EXTERNAL,PLAIN" the second round finds PLAIN.
        for (size_t at = 0; at <= mechanisms.size();) {
            const size_t comma = std::min(mechanisms.find(',', at), mechanisms.size());
            if (mechanisms.substr(at, comma - at) == "PLAIN") return true;
            at = comma + 1;
        }
        return false;
    }
    return false;
}

}  // namespace

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Three bytes make four characters: "Man" becomes "TWFu". Adding to i, rather than subtracting
    // from the size, avoids unsigned wraparound on short input.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                           static_cast<uint8_t>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(v >> shift) & 63];
    }
    if (i < bytes.size()) {
        // One or two bytes are left, filled up with zero bits and padded to four characters: "M"
        // gives "TQ==", "Ma" gives "TWE=".
        const bool two = i + 1 < bytes.size();
        const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                           (two ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

SaslPlain::SaslPlain(std::string account, std::string password)
    : account_(std::move(account)), password_(std::move(password)) {}

std::string SaslPlain::Opening() { return FormatIrcLine("CAP", {"LS", "302"}); }

// Wider than what Take acts on: 900 and 908 belong to the negotiation but change nothing there.
bool SaslPlain::Concerns(const IrcMessage& m) {
    return oneOf(m.command,
                 {"CAP", "AUTHENTICATE", "900", "902", "903", "904", "905", "906", "907", "908"});
}

std::optional<std::string> SaslPlain::Take(const IrcMessage& m, std::vector<std::string>& send) {
    const std::string& c = m.command;
    if (done_) return std::nullopt;
    if (c == "CAP") {
        // CAP <nick> LS [*] :<caps>; a "*" before the list: more lines follow.
        const std::string& sub = m.Param(1);
        if (sub == "LS" && !requested_) {
            const bool more = m.params.size() >= 4 && m.Param(2) == "*";
            // The space keeps the last capability of one line from running into the first of the
            // next; offersPlain skips the empty word it makes.
            offered_ += " " + m.params.back();
            if (more) return std::nullopt;
            if (!offersPlain(offered_))
                return std::string("the server offers no SASL PLAIN login (it lists:" + offered_ +
                                   ")");
            // From here on an ACK and the "+" prompt are answered; before it the password is not
            // sent, whatever the server asks.
            requested_ = true;
            send.push_back(FormatIrcLine("CAP", {"REQ", "sasl"}));
            return std::nullopt;
        }
        if (sub == "ACK" && requested_) {
            send.push_back(FormatIrcLine("AUTHENTICATE", {"PLAIN"}));
            return std::nullopt;
        }
        if (sub == "NAK") return std::string("the server refused the SASL capability");
        return std::nullopt;
    }
    if (c == "AUTHENTICATE" && m.Param(0) == "+" && requested_) {
        // The account stands first as the identity to act as, then as the one logging in. The NULs
        // are added as single characters, since a "\0" literal would add nothing.
        const std::string answer = Base64(account_ + '\0' + account_ + '\0' + password_);
        for (size_t at = 0; at < answer.size(); at += kPiece)
            send.push_back(FormatIrcLine("AUTHENTICATE", {answer.substr(at, kPiece)}));
        // A piece shorter than 400 marks the end, so an answer that fills its last piece needs an
        // empty one after it: 400 characters go as one piece and "+", 404 as pieces of 400 and 4
        // without it.
        if (answer.size() % kPiece == 0) send.push_back(FormatIrcLine("AUTHENTICATE", {"+"}));
        return std::nullopt;
    }
    // 907 says the client is already logged in, which serves as well as 903. CAP END then lets the
    // held registration go on.
    if (c == "903" || c == "907") {
        done_ = true;
        send.push_back(FormatIrcLine("CAP", {"END"}));
        return std::nullopt;
    }
    if (oneOf(c, {"902", "904", "905", "906"}))
        return "the SASL login as " + account_ + " failed: " + m.params.back();
    return std::nullopt;
}

}  // namespace mx
