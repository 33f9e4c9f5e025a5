#pragma once
// The link's place in the node table.  The link takes one node of the installation for as
// long as it runs, so that the board's callers see it in the users list and in MAIN, and so
// that its ring messages have a sender like any node's.
//
// EnterLinkNode is the one point where the link becomes a node: it takes the number as every
// program without a caller does (files/program_node.h), and LeaveLinkNode gives it back.
#include <string>
#include <string_view>

#include "files/message_ring.h"

namespace mx {

struct Board;

/// Opens the shared files the link uses (OpenProgramFiles), the ring watched.
void OpenLinkFiles(Board& b);

/// The link as the sender of its own messages: its node, MAIN, the channel's name.
Speaker LinkSpeaker(const Board& b, std::string_view channel);

/// Takes node `node` for the link to `channel`: the record (active, in MAIN, the channel as
/// its handle, marked as a link), what a dead process left there cleared, and the entrance
/// announced.  Returns an empty text, or one line saying why the node cannot be taken
/// (outside the installation, or in use).
std::string EnterLinkNode(Board& b, int node, std::string_view channel);

/// Gives the node back: the exit announced, the record cleared.
void LeaveLinkNode(Board& b, std::string_view channel);

}  // namespace mx
