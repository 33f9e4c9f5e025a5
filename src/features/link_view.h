#pragma once
// The chat network as the door shows it: the link's state under its line of /USERS, the
// linked boards' MAIN callers and the channel's IRC users after the local callers, and the
// sysop's /LINK with the queue and the last error.  Everything comes from the records the
// links write (files/link_state.h, files/net_presence.h); the texts in them came from the
// network and are shown as plain text, never as codes.
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// The state line of the link on node `node` (its users-list line already written).
void ListLinkState(Session& s, int node);
/// A line per linked board with its MAIN callers, and one for the channel's IRC users, for
/// every link in the chat.
void ListNetworkUsers(Session& s);
/// The channel's topic as the link on `node` has it, once on entering the chat.
void ShowNetTopic(Session& s, int node);
/// /LINK: every link's state, queue and last error.
void ShowLinks(Session& s);

/// A caller or IRC user on the network as a link lists it.
struct NetTarget {
    int linkNode = 0;  // 0: no link in the chat lists the board (or, for IRC, the nick)
    bool found = false;
    std::string name;  // as listed (the case the network gave it)
    std::string tag;   // the board's tag; empty for an IRC user
};
/// Finds `name` on the board tagged `tag` ("IRC", or empty, for the channel's IRC users),
/// names compared without regard to case.  linkNode names the link that lists the board
/// even when the name is not found there.
NetTarget FindNetTarget(Session& s, std::string_view name, std::string_view tag);

/// A network text made plain for a caller's screen: no codes, no control bytes.
std::string PlainNetText(std::string_view text);

}  // namespace mx
