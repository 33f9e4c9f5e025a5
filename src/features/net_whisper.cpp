/*
 * Splits the addressee of a whisper or an ignore into name and tag, resolves it with
 * FindNetTarget, and then either sends a control message to the link's node or toggles a name in
 * the caller's ignore list. A true result means the request has been dealt with, even if the
 * answer was a refusal. IgnoredFromNetwork compares senders with the names NetIgnore stores, so
 * both sides must keep to the upper-cased ring name.
 */
#include "features/net_whisper.h"

#include <algorithm>

#include "features/link_view.h"
#include "files/control_message.h"
#include "files/net_presence.h"
#include "files/node_table.h"
#include "files/text_table.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {
namespace {

struct Address {
    std::string name, tag;
};

// "Bob@BETA", or the form the ring shows, "Bob/BETA" (with `slash`).
std::optional<Address> addressOf(std::string_view word, bool slash = false) {
    // The last separator counts, so with a slash "a/b/BETA" gives the name "a/b" and the tag
    // "BETA". An empty name or tag is no address.
    const size_t at = word.rfind(slash ? '/' : '@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= word.size()) return std::nullopt;
    return Address{std::string(word.substr(0, at)), TrimUpper(word.substr(at + 1))};
}

std::string ringName(const NetTarget& t) { return NetRingName(t.name, t.tag); }

}  // namespace

bool NetWhisper(Session& s, std::string_view addressee, std::string_view text) {
    std::optional<Address> address = addressOf(addressee);
    const bool asShown = !address;
    // "Bob/BETA" as the screen shows it, where a link lists such a board (a handle here may
    // hold a "/" too).
    if (asShown) address = addressOf(addressee, true);
    if (!address) return false;
    const NetTarget target = FindNetTarget(s, address->name, address->tag);
    // This must come before any output: the slash may belong to a local handle, and false promises
    // that nothing was done.
    if (asShown && target.linkNode == 0) return false;
    WriteLine(s);
    if (s.MyNode.Room != 0) {
        // The other boards' callers are all in MAIN.
        WriteText(s, Text::WhisperOtherRoom);
        return true;
    }
    if (target.linkNode == 0) {
        WriteText(s, Text::NetNoSuchBoard, PlainNetText(address->tag));
        return true;
    }
    if (!target.found) {
        WriteText(s, Text::NetNotThere, PlainNetText(NetRingName(address->name, target.tag)));
        return true;
    }
    const std::string body = Trim(text);
    if (body.empty()) return true;
    const std::string tag = target.tag.empty() ? std::string("IRC") : target.tag;
    // The name goes out as the link lists it, not as typed, and an empty tag is spelled out as
    // "IRC" so that the text always has the form name@tag.
    SendControl(s, Control::NetWhisper, target.name + "@" + tag + " " + body,
                static_cast<int16_t>(target.linkNode), 0);
    OutText(s, "", LineEnd::Return);
    WriteText(s, Text::NetWhisperSent, PlainNetText(ringName(target)));
    return true;
}

bool NetIgnore(Session& s, std::string_view who) {
    std::optional<Address> address = addressOf(who);
    if (!address) address = addressOf(who, true);
    std::optional<NetTarget> target;
    if (address) target = FindNetTarget(s, address->name, address->tag);
    // Anything else names an IRC user by nick.
    if (!target || target->linkNode == 0) target = FindNetTarget(s, Trim(who), "IRC");
    if (!target->found) return false;
    const std::string name = Upper(ringName(*target));
    std::vector<std::string>& ignored = s.caller.IgnoredOnNetwork;
    const auto it = std::find(ignored.begin(), ignored.end(), name);
    // The same command switches both ways: a name not yet in the list is added, one already there
    // is removed.
    const bool ignoring = it == ignored.end();
    if (ignoring)
        ignored.push_back(name);
    else
        ignored.erase(it);
    WriteText(s, ignoring ? Text::NowIgnoring : Text::NoLongerIgnoring,
              PlainNetText(ringName(*target)));
    return true;
}

bool IgnoredFromNetwork(Session& s, const MessageRecord& m) {
    if (s.caller.IgnoredOnNetwork.empty()) return false;
    const std::string name = TrimUpper(m.SenderHandle);
    const auto& ignored = s.caller.IgnoredOnNetwork;
    if (std::find(ignored.begin(), ignored.end(), name) == ignored.end()) return false;
    // The handle alone is not enough, since a local caller could bear the same one. The node table
    // is read last, only for a name that matched.
    return IsLinkNode(ReadNode(s.board, m.SenderNode));
}

}  // namespace mx
