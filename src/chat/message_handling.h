#pragma once
// What a node does with one message read from the ring: the chat lines and whispers of the
// others, and the control messages (a type word, character 128, an argument) by which nodes
// announce arrivals and departures, room changes, pages, gifts of time and sysop orders.
// Every node reads every message, its own included, and decides from the address fields,
// its room, its ignore table and the debug flag whether and how the message concerns it; who
// is shown a room's chat lines and actions is ruled in features/room_talk.h.
#include <string>

#include "files/message_ring.h"

namespace mx {

struct Session;
struct MessageRecord;

/// Handles one received message.  EVAC and REMOVE USER end the visit by the normal way out
/// (s.chat.exit is set; the chat loop then returns); DROP USER raises the clean abort.
void HandleMessage(Session& s, const MessageRecord& message);

/// Tells the caller once that the ring ran ahead of this node and how many messages went by;
/// a sysop's order to this node among them (found from its mark, files/addressed_mark.h) is
/// carried out as HandleMessage would, and a message to the caller among them is named.
void HandleMissed(Session& s, const RingReader::Missed& missed);

/// Erases the caller's half-typed line for an incoming notice; the chat loop writes the
/// prompt and the line again afterwards.
void ClearForNotice(Session& s);

}  // namespace mx
