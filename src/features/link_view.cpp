/*
 * Turns the records that links keep about themselves and about the network's users into lines on
 * the caller's screen, and looks a remote name up in the same records. The public functions first
 * open the records they depend on, then read them afresh, so nothing is kept from one call to the
 * next. The walks over all nodes run from 1 to Cfg.MaxNodes. The node table decides whether a link
 * counts as present, since a link's own record can still hold a state when its node is not in the
 * chat.
 */
#include "features/link_view.h"

#include <map>
#include <vector>

#include "files/link_state.h"
#include "files/net_presence.h"
#include "files/node_table.h"
#include "files/text_table.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

// Both conditions are needed: an ordinary caller's node can be in the chat too, and a link node
// may have left it. ListNetworkUsers and FindNetTarget skip a node that fails this, while
// ShowLinks still lists it and marks it stale.
bool linkInChat(Session& s, int n) {
    const NodeRecord r = ReadNode(s.board, n);
    return r.InChat() && IsLinkNode(r);
}

// Shows at most two units and drops the remainder: 3700 seconds give 3700 / 3600 = 1 and 61 % 60 =
// 1, so "1 h 1 min"; 90000 seconds give "1 d 1 h".
std::string age(Session& s, uint32_t since) {
    const int64_t now = s.platform.clock().UnixSeconds();
    // A missing start time (0) or one ahead of this clock counts as no time passed, which keeps
    // the result from going negative.
    const int64_t seconds = since == 0 || now < since ? 0 : now - since;
    if (seconds < 60) return Dec(seconds) + " s";
    if (seconds < 3600) return Dec(seconds / 60) + " min";
    if (seconds < 86400) return Dec(seconds / 3600) + " h " + Dec(seconds / 60 % 60) + " min";
    return Dec(seconds / 86400) + " d " + Dec(seconds / 3600 % 24) + " h";
}

// A list of names after its heading text, as many as the screen line holds well; the rest
// counted.
void listNames(Session& s, const std::vector<std::string>& names, size_t omitted) {
    const std::string comma = GetText(s.board, Text::HereComma);
    std::string line;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) line += comma;
        line += names[i];
    }
    // The line is left open on purpose: either the count of omitted names or the bare line end
    // below finishes it.
    OutText(s, line, LineEnd::None);
    if (omitted > 0)
        WriteText(s, Text::NetMoreUsers, Dec(static_cast<long long>(omitted)));
    else
        WriteLine(s);
}

}  // namespace

std::string PlainNetText(std::string_view text) {
    std::string out;
    for (char c : Trim(text)) {
        // The unsigned copy matters where char is signed: a byte such as 0xE9 would otherwise be
        // negative, pass the "below 32" test and turn into "?".
        const auto u = static_cast<unsigned char>(c);
        // Codes are written with "@", so spelling it out keeps a network text from forming one:
        // "a@b" becomes "a(at)b". The result can therefore be longer than the input.
        if (c == '@')
            out += "(at)";
        else if (u < 32 || u == 127 || u == 128)
            out += '?';
        else
            out += c;
    }
    return out;
}

void ListLinkState(Session& s, int node) {
    OpenLinkStates(s.board);
    const LinkState state = ReadLinkState(s.board, node);
    switch (state.Phase) {
        case LinkPhase::None:
            return;
        case LinkPhase::Joined:
            WriteText(s, Text::NetConnectedAs, PlainNetText(state.Nick), LineEnd::None);
            WriteText(s, Text::NetToServer, PlainNetText(state.Server), LineEnd::None);
            WriteText(s, Text::NetInChannel, PlainNetText(state.Channel));
            return;
        case LinkPhase::Connecting:
            WriteText(s, Text::NetConnecting, PlainNetText(state.Server));
            return;
        case LinkPhase::Down: {
            // The reason shares the line with the downtime, so the first text ends the line itself
            // only when there is no reason to follow.
            const bool why = !Trim(state.LastError).empty();
            WriteText(s, Text::NetDownFor, age(s, state.Since),
                      why ? LineEnd::None : LineEnd::NewLine);
            if (why) WriteText(s, Text::NetDownWhy, PlainNetText(state.LastError));
            return;
        }
    }
}

void ListNetworkUsers(Session& s) {
    OpenNetPresence(s.board);
    OpenLinkStates(s.board);
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        if (!linkInChat(s, n)) continue;
        const NetPresence presence = ReadNetPresence(s.board, n);
        // Boards in the order the link lists them, each with its callers.
        std::vector<std::string> tags;
        // The map sorts by tag and would lose the link's order, which is why the tags are also
        // kept in a vector.
        std::map<std::string, std::vector<std::string>> callers;
        std::vector<std::string> ircUsers;
        for (const NetPresent& p : presence.Present) {
            if (p.Kind == NetKind::IrcUser) {
                ircUsers.push_back(p.Name);
                continue;
            }
            if (!callers.count(p.Tag)) tags.push_back(p.Tag);
            // The kNetNobody entry stands for a board without callers: its tag is noted above but
            // no name is added, so the loop below finds an empty list and says that nobody is
            // there.
            if (p.Name != kNetNobody) callers[p.Tag].push_back(p.Name);
        }
        for (const std::string& tag : tags) {
            WriteText(s, Text::NetBoardCallers, tag, LineEnd::None);
            if (callers[tag].empty())
                WriteText(s, Text::NetBoardNobody);
            else
                listNames(s, callers[tag], 0);
        }
        // Omitted users alone are enough for the line: the list of names is then empty and just
        // their count follows the heading.
        if (!ircUsers.empty() || presence.Omitted > 0) {
            // The channel's name comes from the link state, not from the presence record, which is
            // why both were opened at the top.
            WriteText(s, Text::NetIrcUsers, PlainNetText(ReadLinkState(s.board, n).Channel),
                      LineEnd::None);
            listNames(s, ircUsers, presence.Omitted);
        }
    }
}

void ShowNetTopic(Session& s, int node) {
    OpenNetPresence(s.board);
    const NetPresence presence = ReadNetPresence(s.board, node);
    if (!presence.Topic.empty()) WriteText(s, Text::NetTopic, PlainNetText(presence.Topic));
}

void ShowLinks(Session& s) {
    OpenLinkStates(s.board);
    WriteText(s, Text::LinkListTitle);
    bool any = false;
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        const LinkState state = ReadLinkState(s.board, n);
        // Selection goes by the recorded phase and not by presence in the chat, so a link that has
        // gone without clearing its record still appears here, with the stale note below.
        if (state.Phase == LinkPhase::None) continue;
        any = true;
        WriteLine(s);
        WriteText(s, Text::LinkListNode, Dec(n), LineEnd::None);
        WriteText(s, state.Phase == LinkPhase::Joined       ? Text::LinkListJoined
                     : state.Phase == LinkPhase::Connecting ? Text::LinkListConnecting
                                                            : Text::LinkListDown);
        if (!linkInChat(s, n)) WriteText(s, Text::LinkListStale);
        WriteText(s, Text::LinkListSince, age(s, state.Since));
        if (!Trim(state.Nick).empty()) WriteText(s, Text::LinkListNick, PlainNetText(state.Nick));
        WriteText(s, Text::LinkListServer, PlainNetText(state.Server));
        WriteText(s, Text::LinkListChannel, PlainNetText(state.Channel));
        WriteText(s, Text::LinkListQueued, Dec(static_cast<long long>(state.Queued)));
        // The last error is shown in whatever phase the link is, so a joined link can still show
        // an earlier failure.
        if (!Trim(state.LastError).empty())
            WriteText(s, Text::LinkListLastError, PlainNetText(state.LastError));
    }
    if (!any) WriteText(s, Text::LinkListNone);
}

NetTarget FindNetTarget(Session& s, std::string_view name, std::string_view tag) {
    OpenNetPresence(s.board);
    // "IRC" in any case and an empty tag both become the empty string, which from here on means
    // the channel's IRC users.
    const std::string wantedTag = TrimUpper(tag) == "IRC" ? std::string() : TrimUpper(tag);
    const std::string wantedName = TrimUpper(name);
    NetTarget target;
    // Set before the search so that a caller of this function can name the board in its reply even
    // when nothing is found.
    target.tag = wantedTag;
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        if (!linkInChat(s, n)) continue;
        const NetPresence presence = ReadNetPresence(s.board, n);
        for (const NetPresent& p : presence.Present) {
            const bool sameBoard = wantedTag.empty()
                                       ? p.Kind == NetKind::IrcUser
                                       : p.Kind == NetKind::Caller && p.Tag == wantedTag;
            if (!sameBoard) continue;
            // The first link that lists the board is remembered, but the search goes on, as a
            // later link may list the name. If nodes 3 and 5 both list BETA and Bob is only with
            // node 5, linkNode is first 3 and ends as 5; without Bob anywhere it stays 3. For IRC,
            // any listed IRC user sets it.
            if (target.linkNode == 0) target.linkNode = n;
            if (TrimUpper(p.Name) == wantedName) {
                target.linkNode = n;
                target.found = true;
                target.name = p.Name;
                return target;
            }
        }
    }
    return target;
}

}  // namespace mx
