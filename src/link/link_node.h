#pragma once
// The link's place in the node table.  The link takes one node of the installation for as
// long as it runs, so that the board's callers see it in the users list and in MAIN, and so
// that its ring messages have a sender like any node's.
//
// EnterLinkNode is the one point where the link becomes a node: everything a node holds for
// its visit is taken there and given back in LeaveLinkNode.
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// Opens the shared files the link uses, as a node opens them: the texts (which must be
/// there), the node table and the ring (made when missing), and watches the ring.
void OpenLinkFiles(Session& s);

/// The node the link takes when none is named: the installation's highest, Cfg.MaxNodes.
int DefaultLinkNode(const Session& s);

/// Takes node `node` for the link to `channel`: the record (active, in MAIN, the channel as
/// its handle, marked as a link), the Session's sender fields for the ring, the reader's
/// position at the ring's head, and the entrance announced.  Returns an empty text, or one
/// line saying why the node cannot be taken (outside the installation, or in use).
std::string EnterLinkNode(Session& s, int node, std::string_view channel);

/// Gives the node back: the exit announced, the record cleared.
void LeaveLinkNode(Session& s);

}  // namespace mx
