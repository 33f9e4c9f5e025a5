/*
 * Builds and reads the private whisper and refusal texts that links exchange, reads a caller's
 * whisper order, and looks up who is in MAIN. The readers cut a text apart with ctcpBody and
 * firstWord and then refuse it unless plainName accepts the names; the builders do no such
 * checking. The lookups read the node table afresh on each call and keep nothing between calls.
 */
#include "link/remote_whisper.h"

#include "files/board.h"
#include "files/config.h"
#include "files/node_table.h"
#include "link/irc_message.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr std::string_view kWhisperWord = "MXPRIV";
constexpr std::string_view kRefusalWord = "MXNOPRIV";

// The CTCP body of a text ("\x01WORD rest\x01"): the rest after "WORD ", or nothing.
std::optional<std::string_view> ctcpBody(std::string_view text, std::string_view word) {
    // The 3 covers the two \x01 marks and the space, so the front and back marks cannot be the
    // same byte. An empty rest still passes here; the readers refuse it because no name is left.
    if (text.size() < word.size() + 3 || text.front() != '\x01' || text.back() != '\x01')
        return std::nullopt;
    text = text.substr(1, text.size() - 2);
    // The space must follow at once, so a longer word that merely begins with this one does not
    // match.
    if (text.substr(0, word.size()) != word || text.size() <= word.size() ||
        text[word.size()] != ' ')
        return std::nullopt;
    return text.substr(word.size() + 1);
}

// The first word of `text` and what follows its space.
std::pair<std::string_view, std::string_view> firstWord(std::string_view text) {
    // Just one space is skipped: a doubled space makes the next word empty, which plainName then
    // refuses where a name is due.
    const size_t space = text.find(' ');
    if (space == std::string_view::npos) return {text, {}};
    return {text.substr(0, space), text.substr(space + 1)};
}

// Names stand between spaces on the wire, so one that holds a space would shift the fields after
// it. The cast keeps bytes above 127 from counting as negative and being refused.
bool plainName(std::string_view name) {
    if (name.empty() || name.size() > 31) return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) <= 32 || c == '@' || c == '\x01') return false;
    return true;
}

}  // namespace

std::optional<NetWhisperOrder> ReadNetWhisperOrder(std::string_view argument) {
    const auto [address, text] = firstWord(argument);
    // The last "@" splits the address: "Bob@BETA" gives Bob and BETA, while "a@b@BETA" gives the
    // name "a@b", which plainName refuses.
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= address.size()) return std::nullopt;
    NetWhisperOrder order{std::string(address.substr(0, at)), Upper(address.substr(at + 1)),
                          Trim(text)};
    if (!plainName(order.name) || order.text.empty()) return std::nullopt;
    return order;
}

std::string NetWhisperText(const NetWhisperWire& w) {
    return Ctcp({kWhisperWord, w.to, w.from, w.text});
}

std::optional<NetWhisperWire> ReadNetWhisper(std::string_view text) {
    const std::optional<std::string_view> body = ctcpBody(text, kWhisperWord);
    if (!body) return std::nullopt;
    const auto [to, rest] = firstWord(*body);
    const auto [from, words] = firstWord(rest);
    // The addressee comes first here, but the refusal names the sender first: "Bob Ann" is refused
    // with "Ann Bob".
    NetWhisperWire w{std::string(to), std::string(from), Trim(words)};
    if (!plainName(w.to) || !plainName(w.from) || w.text.empty()) return std::nullopt;
    return w;
}

std::string NetRefusalText(std::string_view from, std::string_view to) {
    return Ctcp({kRefusalWord, from, to});
}

std::optional<std::pair<std::string, std::string>> ReadNetRefusal(std::string_view text) {
    const std::optional<std::string_view> body = ctcpBody(text, kRefusalWord);
    if (!body) return std::nullopt;
    // Everything after the first space counts as the second name, so an extra word brings in a
    // space and the whole refusal is rejected.
    const auto [from, to] = firstWord(*body);
    if (!plainName(from) || !plainName(to)) return std::nullopt;
    return std::make_pair(std::string(from), std::string(to));
}

std::vector<std::pair<int, std::string>> LocalMainCallers(Board& b) {
    std::vector<std::pair<int, std::string>> callers;
    const std::vector<NodeRecord> table = ReadNodeTable(b);
    for (size_t i = 0; i < table.size() && static_cast<int>(i) < b.Cfg.MaxNodes; ++i) {
        const NodeRecord& r = table[i];
        // Nodes count from 1, the table from 0; this leaves 0 free to mean "not found" in
        // LocalMainCaller.
        const int n = static_cast<int>(i) + 1;
        if (n == b.Node || !r.InChat() || IsLinkNode(r) || r.Configuring != 0 || r.Room != 0)
            continue;
        const std::string handle = Trim(r.Handle);
        if (handle.empty() || Upper(handle) == "NEW.USER") continue;
        callers.emplace_back(n, handle);
    }
    return callers;
}

int LocalMainCaller(Board& b, std::string_view handle) {
    const std::string wanted = TrimUpper(handle);
    for (const auto& [n, h] : LocalMainCallers(b))
        if (Upper(h) == wanted) return n;
    return 0;
}

}  // namespace mx
