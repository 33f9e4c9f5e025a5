#pragma once
// Whispers across boards, between the two links, privately (never in the channel), in the
// CTCP form plain IRC clients ignore:
//     PRIVMSG PEER :\x01MXPRIV Bob Ann text of the whisper\x01    to Bob, from Ann
//     NOTICE PEER :\x01MXNOPRIV Ann Bob\x01                        to Ann: Bob was not there
// A caller's NETWHISPER message to the link's node ("Bob@BETA text") starts one; the
// receiving link gives the text to Bob alone, if Bob is in its board's MAIN, as a whisper
// from "Ann/ALPHA", and answers MXNOPRIV otherwise.  A whisper to "carol@IRC" goes to the
// IRC user carol as a private "<Ann@ALPHA> text".  The board's own callers in MAIN, which
// the presence answers list too, are found here.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mx {

struct Board;

/// A caller's order to the link: the addressee's name and board tag, the text.
struct NetWhisperOrder {
    std::string name, tag, text;
};
/// The argument of a NETWHISPER message, or nothing for one that is not "NAME@TAG text".
std::optional<NetWhisperOrder> ReadNetWhisperOrder(std::string_view argument);

/// A whisper between links.
struct NetWhisperWire {
    std::string to, from, text;
};
std::string NetWhisperText(const NetWhisperWire& w);
std::optional<NetWhisperWire> ReadNetWhisper(std::string_view text);
/// The refusal: `from` is the whisper's sender (the one told), `to` its addressee.
std::string NetRefusalText(std::string_view from, std::string_view to);
std::optional<std::pair<std::string, std::string>> ReadNetRefusal(std::string_view text);

/// The board's callers in MAIN (not in the settings, not registering, not a link): node and
/// handle.
std::vector<std::pair<int, std::string>> LocalMainCallers(Board& b);
/// The node of the caller in MAIN with this handle (case-insensitive), or 0.
int LocalMainCaller(Board& b, std::string_view handle);

}  // namespace mx
