#include "visit/sending.h"

#include "visit/session.h"

namespace mx {

Speaker SpeakerOf(const Session& s) {
    return {s.board.Node, s.MyNode.Room, s.MyUser.Handle, s.MyUser.Gender};
}

void SendMessage(Session& s, std::string_view text, int16_t targetNode, int16_t targetRoom) {
    SendMessage(s.board, SpeakerOf(s), text, targetNode, targetRoom);
}

void SendControl(Session& s, Control type, std::string_view argument, int16_t targetNode,
                 int16_t targetRoom) {
    SendMessage(s, ControlText(type, argument), targetNode, targetRoom);
}

}  // namespace mx
