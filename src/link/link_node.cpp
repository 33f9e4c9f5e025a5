#include "link/link_node.h"

#include <algorithm>

#include "files/board.h"
#include "files/config.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_entry.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "ground/errors.h"
#include "util/strings.h"

namespace mx {
namespace {

void openShared(Board& b, SharedFile& f, const std::string& path, OpenMode mode) {
    Retry(b, [&] { f.Open(path, mode); });
}

}  // namespace

void OpenLinkFiles(Board& b) {
    const std::string D = DirPrefix(b.Cfg.DataPath), R = DirPrefix(b.Cfg.RamPath);
    if (!FileExists(D + "MURMURIX.DAT"))
        throw RunError(kErrFileNotFound,
                       ResolvePath(D + "MURMURIX.DAT") + " (the texts) is missing");
    openShared(b, b.files.text, D + "MURMURIX.DAT", OpenMode::Read);
    openShared(b, b.files.nodes, R + "MURMURIX.DTA", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.nodes) == 0) InitNodeTable(b);
    openShared(b, b.files.messages, R + "MURMURIX.MSG", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.messages) == 0) InitMessageFile(b);
    CheckRingLength(b);
    b.platform.watchFile(b.files.messages.Path());
    // The link holds its node alive as every node does, so that the nodes clear its record
    // should it end without its way out (kill -9), and no second process takes its number.
    openShared(b, b.files.liveness, R + "MURMURIX.LIV", OpenMode::ReadWriteCreate);
    // A dead node's leftovers taken over with the node include its room.
    openShared(b, b.files.rooms, R + "MURMURIX.RMS", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.rooms) == 0) InitRoomFile(b);
}

int DefaultLinkNode(const Board& b) { return std::min<int>(b.Cfg.MaxNodes, kMaxNodeNumber); }

Speaker LinkSpeaker(const Board& b, std::string_view channel) {
    return {b.Node, 0, std::string(channel), ' '};
}

std::string EnterLinkNode(Board& b, int node, std::string_view channel) {
    if (!ValidNode(b, node))
        return "node " + Dec(node) + " is not a node of this installation (1 to " +
               Dec(b.Cfg.MaxNodes) + ")";
    b.Node = static_cast<int16_t>(node);
    NodeRecord me;
    me.Active = 1;
    me.RealName = PadTo("Chat network link", 25);
    me.Handle = PadTo(channel, 16);
    me.Gender = ' ';
    me.Room = 0;
    me.Spare = PadTo(kLinkNodeMark, 17);
    const NodeTaking taking = TakeNode(b, me, VisitState::InChat);
    if (!taking.Taken && taking.Alive == AliveLock::Unavailable) {
        b.Node = 0;
        return "the RAM directory's file system refuses byte-range locks while line 13 (file "
               "locking) is ON; set it OFF to run without locks, or use a file system with "
               "locks";
    }
    if (!taking.Taken) {
        b.Node = 0;
        // The web view's record has no name of its own to show.
        const bool web = Trim(taking.Found.Spare) == kWebNodeMark;
        return "node " + Dec(node) + " is in use (" +
               (web ? std::string("a web view") : Trim(taking.Found.Handle)) +
               "); name a free one with --node";
    }
    ClearLeftRoomAndTell(b, taking.Left);
    SendMessage(b, LinkSpeaker(b, channel), ControlText(Control::Entrance), 0, 0);
    return {};
}

void LeaveLinkNode(Board& b, std::string_view channel) {
    if (b.Node <= 0) return;
    SendMessage(b, LinkSpeaker(b, channel), ControlText(Control::Exit), 0, 0);
    ClearNode(b, b.Node);
    NoteVisitState(b, VisitState::None);
    b.Node = 0;
}

}  // namespace mx
