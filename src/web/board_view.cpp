/*
 * Gathers the board's nodes, rooms and links into one snapshot and renders it as JSON for the
 * sysop and as JSON or HTML for the public. ReadBoardSnapshot does the reading from the Board; the
 * renderers work from the snapshot alone, so output made from the same one agrees. The sysop's
 * text carries real names, room titles and link errors, while the public forms go through callers
 * and publicRoomName and give handles and room names without titles.
 */
#include "web/board_view.h"

#include "files/board.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "util/strings.h"
#include "web/shown_text.h"

namespace mx {
namespace {

const char* connectionName(StatusConnection c) {
    switch (c) {
        case StatusConnection::Local:
            return "local";
        case StatusConnection::Stdio:
            return "stdio";
        case StatusConnection::Telnet:
            return "telnet";
        case StatusConnection::Serial:
            return "serial";
        case StatusConnection::Unknown:
            break;
    }
    // An unknown connection gives an empty string, so the JSON field is still present.
    return "";
}

const char* phaseName(LinkPhase p) {
    switch (p) {
        case LinkPhase::Connecting:
            return "connecting";
        case LinkPhase::Joined:
            return "joined";
        case LinkPhase::Down:
            return "down";
        case LinkPhase::None:
            break;
    }
    return "none";
}

// The pointer leads into s.nodes and holds only while the snapshot lives and that vector is
// unchanged. Null means the node was not in the chat when the snapshot was read.
const NodeView* nodeOf(const BoardSnapshot& s, int n) {
    for (const NodeView& v : s.nodes)
        if (v.node == n) return &v;
    return nullptr;
}

// The value must already be valid JSON, since it is inserted as it stands; text is the helper that
// converts and quotes board text.
std::string field(const char* name, const std::string& jsonValue) {
    return std::string("\"") + name + "\":" + jsonValue;
}
std::string text(const char* name, std::string_view cp437) {
    return field(name, JsonString(PlainText(cp437)));
}
std::string number(const char* name, long long v) { return field(name, Dec(v)); }
std::string flag(const char* name, bool v) { return field(name, v ? "true" : "false"); }

// The callers of the public page: the link is no caller.
std::vector<const NodeView*> callers(const BoardSnapshot& s) {
    // These are pointers into the snapshot, so the list must not outlive it. Nodes that are not
    // alive are left out here, though SysopJson still lists them with alive false.
    std::vector<const NodeView*> out;
    for (const NodeView& v : s.nodes)
        if (!v.link && v.alive) out.push_back(&v);
    return out;
}

}  // namespace

BoardSnapshot ReadBoardSnapshot(Board& b, int webNode) {
    BoardSnapshot s;
    s.now = static_cast<uint32_t>(b.clock().UnixSeconds());
    s.maxNodes = b.Cfg.MaxNodes;
    s.webNode = webNode;
    const std::vector<NodeRecord> table = ReadNodeTable(b);
    // This first entry stands for MAIN and is there even when no room is open; the placing step
    // below relies on it being at the front.
    s.rooms.push_back(RoomView{});
    for (size_t i = 0; i < table.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        // The table may have more records than the board has valid nodes; reading stops at the
        // first number that is not valid.
        if (!ValidNode(b, n)) break;
        const NodeRecord& r = table[i];
        if (r.InChat()) {
            NodeView v;
            v.node = n;
            v.record = r;
            v.link = IsLinkNode(r);
            // Without an open liveness file there is nothing to judge by, so the node counts as
            // alive. The board's own node is not tested either.
            v.alive = !b.files.liveness.IsOpen() || n == b.Node || NodeAlive(b, n);
            if (!v.link) {
                const NodeStatus status = ReadNodeStatus(b, n);
                // The status record is kept apart from the node table and may still describe
                // someone else. It is attached only when it says in chat and the real names match,
                // with surrounding spaces ignored; otherwise the view goes without a status.
                if (status.InChat && Trim(status.RealName) == Trim(r.RealName)) v.status = status;
            }
            s.nodes.push_back(v);
        }
        // Rooms and links are looked up for each valid node number, whether or not that node is in
        // the chat, because a room bears the number of its owner's node.
        const RoomRecord room = ReadRoom(b, n);
        if (room.IsOpen()) s.rooms.push_back(RoomView{n, room, {}});
        const LinkState link = ReadLinkState(b, n);
        if (link.Phase != LinkPhase::None) s.links.emplace_back(n, link);
    }
    // Members are placed in a second pass because the room list must be complete first: the caller
    // on node 1 may be in room 5, which is read later.
    for (const NodeView& v : s.nodes) {
        bool placed = false;
        for (RoomView& room : s.rooms) {
            if (room.room != v.record.Room) continue;
            room.members.push_back(v.node);
            placed = true;
        }
        // A caller in a room that is not open (it is closing, or the record is stale) is
        // shown in MAIN's list, where the caller's node will take them.
        if (!placed) s.rooms.front().members.push_back(v.node);
    }
    return s;
}

std::string RoomName(const BoardSnapshot& s, int room) {
    if (room == 0) return "MAIN";
    // A title that is empty after conversion does not count. Room 3 without one is named after the
    // handle on node 3, or becomes "room 3" when that node is not in the snapshot.
    for (const RoomView& r : s.rooms)
        if (r.room == room && !PlainText(r.record.Title).empty()) return PlainText(r.record.Title);
    const NodeView* owner = nodeOf(s, room);
    return owner ? PlainText(owner->record.Handle) + "'s room" : "room " + Dec(room);
}

namespace {

// The public page's name of a room: whose room it is, never its title, which the room's
// callers wrote for each other and not for the board's website.
std::string publicRoomName(const BoardSnapshot& s, int room) {
    if (room == 0) return "MAIN";
    const NodeView* owner = nodeOf(s, room);
    // With no owner in the snapshot, the public name leaves out the room number that RoomName
    // would show.
    return owner ? PlainText(owner->record.Handle) + "'s room" : "a private room";
}

}  // namespace

std::string SysopJson(const BoardSnapshot& s) {
    std::string out = std::string("{") + number("now", s.now) + "," +
                      number("maxNodes", s.maxNodes) + "," + number("webNode", s.webNode) +
                      ",\"nodes\":[";
    // The flag puts commas between elements and none before the first; it is set again before each
    // further list, or that list would open with a comma.
    bool first = true;
    for (const NodeView& v : s.nodes) {
        if (!first) out += ',';
        first = false;
        out += std::string("{") + number("node", v.node) + "," + text("handle", v.record.Handle) +
               "," + text("realName", v.record.RealName) + "," + number("room", v.record.Room) +
               "," + field("roomName", JsonString(RoomName(s, v.record.Room))) + "," +
               flag("configuring", v.record.Configuring == 1) + "," + flag("alive", v.alive) + "," +
               field("kind", v.link ? "\"link\"" : "\"caller\"");
        // Without a status these five fields are absent, not null or zero, so a reader of the JSON
        // has to test for them.
        if (v.status) {
            out += std::string(",") + number("enteredAt", v.status->EnteredAt) + "," +
                   number("lastKeyAt", v.status->LastKeyAt) + "," +
                   number("timeEndsAt", v.status->TimeEndsAt) + "," +
                   field("connection", JsonString(connectionName(v.status->Connection))) + "," +
                   field("charset", v.status->Utf8 ? "\"UTF-8\"" : "\"CP437\"");
        }
        out += "}";
    }
    out += "],\"rooms\":[";
    first = true;
    for (const RoomView& r : s.rooms) {
        if (!first) out += ',';
        first = false;
        // Room 0 is MAIN and belongs to no node, so its owner and title come out empty and locked
        // is false. The owner is also empty when a room's node is not in the chat.
        const NodeView* owner = r.room != 0 ? nodeOf(s, r.room) : nullptr;
        out += std::string("{") + number("room", r.room) + "," +
               field("name", JsonString(RoomName(s, r.room))) + "," +
               text("owner", owner ? owner->record.Handle : std::string()) + "," +
               flag("locked", r.room != 0 && r.record.Locked()) + "," +
               text("title", r.room != 0 ? r.record.Title : std::string()) + ",\"members\":[";
        for (size_t i = 0; i < r.members.size(); ++i)
            out += std::string(i ? "," : "") + Dec(r.members[i]);
        out += "]}";
    }
    out += "],\"links\":[";
    first = true;
    // Each entry pairs a node number with its link state. Links whose phase is None were left out
    // when the snapshot was read, so "none" does not occur in this list for such a snapshot.
    for (const auto& [n, l] : s.links) {
        if (!first) out += ',';
        first = false;
        out += std::string("{") + number("node", n) + "," +
               field("phase", JsonString(phaseName(l.Phase))) + "," + text("nick", l.Nick) + "," +
               text("server", l.Server) + "," + text("channel", l.Channel) + "," +
               number("since", l.Since) + "," + number("queued", l.Queued) + "," +
               text("lastError", l.LastError) + "," + number("updated", l.Updated) + "}";
    }
    return out + "]}";
}

std::string PublicJson(const BoardSnapshot& s) {
    // The count and the list come from the same selection, so they agree; links and nodes that are
    // not alive are in neither.
    const std::vector<const NodeView*> who = callers(s);
    std::string out =
        std::string("{") + number("count", static_cast<long long>(who.size())) + ",\"callers\":[";
    for (size_t i = 0; i < who.size(); ++i) {
        if (i) out += ',';
        out += std::string("{") + text("handle", who[i]->record.Handle) + "," +
               field("room", JsonString(publicRoomName(s, who[i]->record.Room))) + "}";
    }
    return out + "]}";
}

std::string PublicHtml(const BoardSnapshot& s) {
    const std::vector<const NodeView*> who = callers(s);
    std::string out = "<div class=\"murmurix-who\">\n<p class=\"murmurix-count\">";
    // Zero and one have wordings of their own; from two on the number is put before the plural.
    out += who.empty()       ? std::string("Nobody is chatting")
           : who.size() == 1 ? std::string("1 caller is chatting")
                             : Dec(static_cast<long long>(who.size())) + " callers are chatting";
    out += "</p>\n";
    // With nobody there the list element is left out altogether, not written empty.
    if (!who.empty()) {
        out += "<ul>\n";
        // Handles and room names hold text chosen by callers, so both are escaped after their
        // conversion and just before they enter the markup. A new field of board text needs the
        // same treatment, or its characters would be read as HTML.
        for (const NodeView* v : who)
            out += "<li><span class=\"murmurix-handle\">" +
                   HtmlEscape(PlainText(v->record.Handle)) +
                   "</span> in <span class=\"murmurix-room\">" +
                   HtmlEscape(publicRoomName(s, v->record.Room)) + "</span></li>\n";
        out += "</ul>\n";
    }
    return out + "</div>\n";
}

}  // namespace mx
