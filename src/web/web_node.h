#pragma once
// The web view's place on the board.  It takes a node number as the link does
// (files/node_entry.h TakeNode), so that its orders have a sender a hailed node can answer,
// its log is a node's log, and no caller's node is started on its number; but its record is
// not active: it is in nobody's list of callers, in no room, and no node's check takes it
// for a caller who has gone.  It announces nothing.
#include <string>

namespace mx {

struct Board;

/// Opens the shared files the web view reads as a node opens them (the texts must be there;
/// the node table, ring, rooms, liveness, node status and link files are made when missing).
void OpenWebFiles(Board& b);
/// The node taken when none is named: the installation's highest.
int DefaultWebNode(const Board& b);
/// Takes node `node`; empty, or one line saying why it cannot be taken.
std::string EnterWebNode(Board& b, int node);
/// Gives the node back.
void LeaveWebNode(Board& b);

}  // namespace mx
