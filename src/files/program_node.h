#pragma once
// A node held by a program that has no caller: the chat-network link and the web view.  Such
// a program finds the installation as a node does, opens the shared files as a node opens
// them, takes its number as a caller's node takes one (files/node_entry.h) and gives it back;
// what its record holds, what it announces and which other files it reads are its own.
#include <string>
#include <string_view>

#include "files/node_liveness.h"
#include "ground/records.h"

namespace mx {

struct Board;

/// Finds the installation, as MXHOME names it (HOMEPATH when MXHOME is empty), and reads its
/// MURMURIX.CFG into b.Cfg.  Returns the installation's folder, closed with "\" when it is
/// written with "\" and no "/", else with "/".  A RunError when neither names a folder, or
/// the configuration cannot be read.
std::string LoadProgramConfig(Board& b);

/// Opens the files every such program uses, as a node opens them: the texts (which must be
/// there), the node table, the ring (refused when it was made for another ring size), the
/// liveness file and the rooms (made when missing).  The program holds its node alive as
/// every node does, so that the nodes clear its record should it end without its way out
/// (kill -9), and no second process takes its number; a dead node's leftovers taken over
/// with the number include its room.
void OpenProgramFiles(Board& b);

/// The node taken when none is named: the installation's highest.
int DefaultProgramNode(const Board& b);

/// Takes node `node` with `me` as its record and `state` as its visit state, and clears what a
/// dead process left there.  Empty, or one line saying why the node cannot be taken: outside
/// the installation, locks refused while line 13 asks for them, or in use (the holder named
/// by its handle, or as `nameless` when it has none).
std::string TakeProgramNode(Board& b, int node, const NodeRecord& me, VisitState state,
                            std::string_view nameless);

/// Gives the node back: the record cleared, the visit state none, b.Node 0.  Nothing when no
/// node is held.
void LeaveProgramNode(Board& b);

}  // namespace mx
