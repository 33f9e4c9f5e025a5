#include "link/link_node.h"

#include <algorithm>

#include "files/config.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "ground/session.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "util/strings.h"

namespace mx {
namespace {

void openShared(Session& s, SharedFile& f, const std::string& path, OpenMode mode) {
    Retry(s, [&] { f.Open(path, mode); });
}

}  // namespace

void OpenLinkFiles(Session& s) {
    const std::string D = DirPrefix(s.Cfg.DataPath), R = DirPrefix(s.Cfg.RamPath);
    if (!FileExists(D + "MURMURIX.DAT"))
        throw RunError(kErrFileNotFound,
                       ResolvePath(D + "MURMURIX.DAT") + " (the texts) is missing");
    openShared(s, s.files.text, D + "MURMURIX.DAT", OpenMode::Read);
    openShared(s, s.files.nodes, R + "MURMURIX.DTA", OpenMode::ReadWriteCreate);
    if (SharedLength(s, s.files.nodes) == 0) InitNodeTable(s);
    openShared(s, s.files.messages, R + "MURMURIX.MSG", OpenMode::ReadWriteCreate);
    if (SharedLength(s, s.files.messages) == 0) InitMessageFile(s);
    s.platform.watchFile(s.files.messages.Path());
    // The link holds its node alive as every node does, so that the nodes clear its record
    // should it end without its way out (kill -9), and no second process takes its number.
    openShared(s, s.files.liveness, R + "MURMURIX.LIV", OpenMode::ReadWriteCreate);
    // A dead node's leftovers taken over with the node include its room.
    openShared(s, s.files.rooms, R + "MURMURIX.RMS", OpenMode::ReadWriteCreate);
    if (SharedLength(s, s.files.rooms) == 0) InitRoomFile(s);
}

int DefaultLinkNode(const Session& s) { return std::min<int>(s.Cfg.MaxNodes, kMaxNodeNumber); }

std::string EnterLinkNode(Session& s, int node, std::string_view channel) {
    if (!ValidNode(s, node))
        return "node " + Dec(node) + " is not a node of this installation (1 to " +
               Dec(s.Cfg.MaxNodes) + ")";
    s.drop.NodeNumber = static_cast<int16_t>(node);
    // Taken under the node's clearing lock, as a starting node takes its number: a record a
    // dead process left is cleared and taken, one held alive by a running process is not.
    ClearingLock clearing(s, node, true);
    NodeRecord current;
    ReadNode(s, node, current);
    const AliveLock alive = HoldAlive(s);
    const bool heldElsewhere =
        alive == AliveLock::InUse || (alive == AliveLock::Unavailable && current.Active == 1);
    if (heldElsewhere) {
        s.drop.NodeNumber = 0;
        return "node " + Dec(node) + " is in use (" + Trim(current.Handle) +
               "); name a free one with --node";
    }
    const LeftBehind left = ReadLeftBehind(s, node);
    if (left.node != 0) ClearLeftRoomAndTell(s, left);
    s.MyUser.Handle = PadTo(channel, 16);
    s.MyUser.Gender = ' ';
    NodeRecord& me = s.MyNode;
    me.Busy = 0;
    me.Active = 1;
    me.Configuring = 0;
    me.RealName = PadTo("Chat network link", 25);
    me.Handle = s.MyUser.Handle;
    me.Gender = ' ';
    me.Room = 0;
    me.Spare = PadTo(kLinkNodeMark, 17);
    WriteNode(s, node, me);
    NoteVisitState(s, VisitState::InChat);
    clearing.Release();

    s.CurrMsg = ReadMsgHead(s);
    SendControl(s, Control::Entrance, {}, 0, 0);
    return {};
}

void LeaveLinkNode(Session& s) {
    if (s.drop.NodeNumber <= 0) return;
    SendControl(s, Control::Exit, {}, 0, 0);
    ClearNode(s, s.drop.NodeNumber);
    NoteVisitState(s, VisitState::None);
    s.drop.NodeNumber = 0;
}

}  // namespace mx
