#pragma once
// The board at a glance: who is on which node, in which room, since when and how idle, on
// which connection; each open room with its owner, lock, title and callers; each link's
// state.  Read as a node reads (the node table, the rooms, the visits' status records, the
// links' records), written out as the JSON the sysop's page shows and as the public page's
// JSON and HTML fragment, which hold handles and rooms only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/link_state.h"
#include "files/node_status.h"
#include "ground/records.h"

namespace mx {

struct Board;

struct NodeView {
    int node = 0;
    NodeRecord record;
    bool alive = true;  // its process holds its alive lock (or liveness cannot be asked)
    bool link = false;  // the chat-network link's node
    std::optional<NodeStatus> status;  // the visit's own record, when it is this visit's
};

struct RoomView {
    int room = 0;  // 0: MAIN, n: the room of node n
    RoomRecord record;
    std::vector<int> members;  // node numbers
};

struct BoardSnapshot {
    uint32_t now = 0;
    int maxNodes = 0;
    int webNode = 0;
    std::vector<NodeView> nodes;  // in the chat, in node order
    std::vector<RoomView> rooms;  // MAIN first, then the open rooms
    std::vector<std::pair<int, LinkState>> links;
};

/// Reads the board now.  The node status and link files must have been opened (they are
/// made when missing) and the liveness file, where it can be, for the alive marks.
BoardSnapshot ReadBoardSnapshot(Board& b, int webNode);

/// The room's name as the page shows it: "MAIN", the room's title, or whose room it is.
std::string RoomName(const BoardSnapshot& s, int room);

/// The sysop's view, as JSON.
std::string SysopJson(const BoardSnapshot& s);
/// The public view as JSON: {"count":N,"callers":[{"handle":..,"room":..},...]}.
std::string PublicJson(const BoardSnapshot& s);
/// The public view as an HTML fragment for the board's website.
std::string PublicHtml(const BoardSnapshot& s);

}  // namespace mx
