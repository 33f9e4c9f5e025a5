#pragma once
// What a caller's visit says into the ring: its messages go out under this node's number,
// the caller's room, handle and gender.
#include <cstdint>
#include <string_view>

#include "files/control_message.h"
#include "files/message_ring.h"

namespace mx {

struct Session;

/// Who the visit speaks as.
Speaker SpeakerOf(const Session& s);

/// A message of the caller's, stamped with the time of sending and appended to the ring.  In
/// the chat, a ring whose header lock another node holds past the sharing bound does not end
/// the visit: the message is not sent and s.chat says so (notSent, ringBlocked), and while
/// that node still holds it the next messages are not waited for.
void SendMessage(Session& s, std::string_view text, int16_t targetNode, int16_t targetRoom);

/// SendMessage of a control message.
void SendControl(Session& s, Control type, std::string_view argument, int16_t targetNode,
                 int16_t targetRoom);

}  // namespace mx
