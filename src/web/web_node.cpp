#include "web/web_node.h"

#include "files/board.h"
#include "files/link_state.h"
#include "files/node_status.h"
#include "files/node_table.h"
#include "files/program_node.h"
#include "platform/platform.h"
#include "util/strings.h"

namespace mx {

void OpenWebFiles(Board& b) {
    OpenProgramFiles(b);
    OpenNodeStatus(b);
    OpenLinkStates(b);
    // Whatever changes what the page shows wakes the web view (and no node: nodes watch
    // the ring only).
    for (const SharedFile* f : {&b.files.messages, &b.files.nodes, &b.files.rooms,
                                &b.files.nodeStatus, &b.files.linkStates})
        if (f->IsOpen()) b.platform.watchFile(f->Path());
}

std::string EnterWebNode(Board& b, int node) {
    NodeRecord me;
    me.Active = 0;
    // No name: the chat's look-ups by handle and name (whispers, /IGNORE) read every record,
    // active or not, and must never find the web view.
    me.RealName = PadTo("", 25);
    me.Handle = PadTo("", 16);
    me.Gender = ' ';
    me.Room = 0;
    me.Spare = PadTo(kWebNodeMark, 17);
    return TakeProgramNode(b, node, me, VisitState::Entered, "a web view");
}

void LeaveWebNode(Board& b) { LeaveProgramNode(b); }

}  // namespace mx
