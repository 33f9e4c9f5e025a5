#pragma once
// Private rooms: joining, leaving for MAIN, lock, title, invitations.  Room 0 is MAIN; room n
// is owned by node n and its record (MURMURIX.RMS record n) is written only by node n.  A
// private room can be entered only while its owner is in it, and when locked only by nodes
// whose bit is set in its invitation set and whose visit the invitation reached; the owner can
// always open its own room.  A room's record is cleared when its owner's visit begins and
// ends, and an invitation ends with either visit.  A caller who arrives in a room is shown
// its recent lines (recent_lines.h).
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// JOIN: "MAIN" (or nothing, from a private room) returns to MAIN; nothing in MAIN opens the
/// own room; a handle enters that node's room.
void JoinCmd(Session& s, std::string_view argument);
void ReturnToMain(Session& s);
void LockCmd(Session& s);
void TitleCmd(Session& s, std::string_view argument);
void InviteCmd(Session& s, std::string_view argument);
void UninviteCmd(Session& s, std::string_view argument);

/// An invitation lasts as long as both visits, the owner's and the invitee's.  Called when
/// node n's caller arrives in the chat or leaves it: this node's invitation of node n ends
/// (its bit in this node's room record is cleared), and so does node n's invitation of this
/// visit.
void EndInvitations(Session& s, int n);
/// An INVITE (or UNINVITE) from the owner of room n reached this visit.
void NoteInvitation(Session& s, int n, bool invited);

}  // namespace mx
