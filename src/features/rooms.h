#pragma once
// Private rooms: joining, leaving for MAIN, lock, title, invitations.  Room 0 is MAIN; room n
// is owned by node n and its record (MURMURIX.RMS record n) is written only by node n.  A
// private room can be entered only while its owner is in it, and when locked only by nodes
// whose bit is set in its invitation set; the owner can always open its own room.  A caller
// who arrives in a room is shown its recent lines (recent_lines.h).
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

}  // namespace mx
