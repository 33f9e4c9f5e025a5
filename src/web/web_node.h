#pragma once
// The web view's place on the board.  It takes a node number as the link does
// (files/program_node.h), so that its orders have a sender a hailed node can answer,
// its log is a node's log, and no caller's node is started on its number; but its record is
// not active: it is in nobody's list of callers, in no room, and no node's check takes it
// for a caller who has gone.  It announces nothing.
#include <string>

namespace mx {

struct Board;

/// Opens the shared files the web view reads as a node opens them (OpenProgramFiles, and the
/// node status and link files, made when missing), each watched for what changes the page.
void OpenWebFiles(Board& b);
/// Takes node `node`; empty, or one line saying why it cannot be taken.
std::string EnterWebNode(Board& b, int node);
/// Gives the node back.
void LeaveWebNode(Board& b);

}  // namespace mx
