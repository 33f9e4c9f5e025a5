/*
 * Gives the link its node and takes it away again, with a ring message at either end.
 * OpenLinkFiles has to come first, then EnterLinkNode, and LeaveLinkNode last. The entrance is
 * sent after the node is taken and the exit before it is given back, because LinkSpeaker reads the
 * sender's number from the board.
 */
#include "link/link_node.h"

#include "files/board.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/program_node.h"
#include "platform/platform.h"
#include "util/strings.h"

namespace mx {

void OpenLinkFiles(Board& b) {
    OpenProgramFiles(b);
    b.platform.watchFile(b.files.messages.Path());
}

Speaker LinkSpeaker(const Board& b, std::string_view channel) {
    return {b.Node, 0, std::string(channel), ' '};
}

std::string EnterLinkNode(Board& b, int node, std::string_view channel) {
    NodeRecord me;
    me.Active = 1;
    me.RealName = PadTo("Chat network link", 25);
    me.Handle = PadTo(channel, 16);
    me.Gender = ' ';
    me.Room = 0;
    me.Spare = PadTo(kLinkNodeMark, 17);
    // Only the web view's record has no name of its own to show.
    const std::string refused = TakeProgramNode(b, node, me, VisitState::InChat, "a web view");
    if (!refused.empty()) return refused;
    SendMessage(b, LinkSpeaker(b, channel), ControlText(Control::Entrance), 0, 0);
    return {};
}

void LeaveLinkNode(Board& b, std::string_view channel) {
    // Without a node there is no sender to announce and no record to clear.
    if (b.Node <= 0) return;
    SendMessage(b, LinkSpeaker(b, channel), ControlText(Control::Exit), 0, 0);
    LeaveProgramNode(b);
}

}  // namespace mx
