#include "web/web_node.h"

#include <algorithm>

#include "files/board.h"
#include "files/config.h"
#include "files/link_state.h"
#include "files/message_ring.h"
#include "files/node_entry.h"
#include "files/node_liveness.h"
#include "files/node_status.h"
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

void OpenWebFiles(Board& b) {
    const std::string D = DirPrefix(b.Cfg.DataPath), R = DirPrefix(b.Cfg.RamPath);
    if (!FileExists(D + "MURMURIX.DAT"))
        throw RunError(kErrFileNotFound,
                       ResolvePath(D + "MURMURIX.DAT") + " (the texts) is missing");
    openShared(b, b.files.text, D + "MURMURIX.DAT", OpenMode::Read);
    openShared(b, b.files.nodes, R + "MURMURIX.DTA", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.nodes) == 0) InitNodeTable(b);
    openShared(b, b.files.messages, R + "MURMURIX.MSG", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.messages) == 0) InitMessageFile(b);
    openShared(b, b.files.liveness, R + "MURMURIX.LIV", OpenMode::ReadWriteCreate);
    openShared(b, b.files.rooms, R + "MURMURIX.RMS", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.rooms) == 0) InitRoomFile(b);
    OpenNodeStatus(b);
    OpenLinkStates(b);
    // Whatever changes what the page shows wakes the web view (and no node: nodes watch
    // the ring only).
    for (const SharedFile* f : {&b.files.messages, &b.files.nodes, &b.files.rooms,
                                &b.files.nodeStatus, &b.files.linkStates})
        if (f->IsOpen()) b.platform.watchFile(f->Path());
}

int DefaultWebNode(const Board& b) { return std::min<int>(b.Cfg.MaxNodes, kMaxNodeNumber); }

std::string EnterWebNode(Board& b, int node) {
    if (!ValidNode(b, node))
        return "node " + Dec(node) + " is not a node of this installation (1 to " +
               Dec(b.Cfg.MaxNodes) + ")";
    b.Node = static_cast<int16_t>(node);
    NodeRecord me;
    me.Active = 0;
    // No name: the chat's look-ups by handle and name (whispers, /IGNORE) read every record,
    // active or not, and must never find the web view.
    me.RealName = PadTo("", 25);
    me.Handle = PadTo("", 16);
    me.Gender = ' ';
    me.Room = 0;
    me.Spare = PadTo(kWebNodeMark, 17);
    const NodeTaking taking = TakeNode(b, me, VisitState::Entered);
    if (!taking.Taken) {
        b.Node = 0;
        const std::string holder = Trim(taking.Found.Handle);
        return "node " + Dec(node) + " is in use (" + (holder.empty() ? "a web view" : holder) +
               "); name a free one with --node";
    }
    ClearLeftRoomAndTell(b, taking.Left);
    return {};
}

void LeaveWebNode(Board& b) {
    if (b.Node <= 0) return;
    ClearNode(b, b.Node);
    NoteVisitState(b, VisitState::None);
    b.Node = 0;
}

}  // namespace mx
