#pragma once
// What a node does with one message read from the ring: the chat lines and whispers of the
// others, and the control messages (a type word, character 128, an argument) by which nodes
// announce arrivals and departures, room changes, pages, gifts of time and sysop orders.
// Every node reads every message, its own included, and decides from the address fields,
// its room, its ignore table and the debug flag whether and how the message concerns it.
#include <string>

namespace mx {

struct Session;
struct MessageRecord;

/// Handles one received message.  EVAC and REMOVE USER end the visit by the normal way out
/// (s.chat.exit is set; the chat loop then returns); DROP USER raises the clean abort.
void HandleMessage(Session& s, const MessageRecord& message);

/// True when n is a node number of this installation that the ignore table can hold.  Node
/// numbers read from a message are checked before they index anything: another number is an
/// unknown node, never ignored.
bool KnownNode(const Session& s, int n);

/// Erases the caller's half-typed line for an incoming notice; the chat loop writes the
/// prompt and the line again afterwards.
void ClearForNotice(Session& s);

}  // namespace mx
