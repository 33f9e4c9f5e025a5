#pragma once
// The lists of who is where: USERS (chat and board nodes), SCAN (the open private rooms) and
// the who-is-here notice of a room.
namespace mx {

struct Session;

/// USERS: every node with what its user is doing, chat or board.
void ListUsers(Session& s);
/// SCAN: the open private rooms with title, lock and invitation marks.
void ScanRooms(Session& s);
/// The other users in the own room, or ALLALONE.BBS when there is nobody.
void WhoIsHere(Session& s);

}  // namespace mx
