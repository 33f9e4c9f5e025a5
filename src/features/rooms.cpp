/*
 * Carries out the room commands by changing two records: the caller's node record, whose Room
 * field says where the caller is, and the room record of the caller's own node. A room has the
 * number of the node that owns it, so a handle looked up as a node is also the room to enter.
 * Every move announces the exit while MyNode.Room still holds the old room, then sets the new one,
 * announces the entry, stores the node record and shows the recent lines. The lock, title and
 * invitation commands read the own room record, change one part and write it back whole.
 */
#include "features/rooms.h"

#include "features/handle_colours.h"
#include "features/recent_lines.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/text_table.h"
#include "terminal/output.h"
#include "util/bitset32.h"
#include "util/strings.h"
#include "visit/listening.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

int16_t ownNode(const Session& s) { return s.board.Node; }

/// The exit half of a room change: the notice to the room being left and the farewell text.
void leaveCurrentRoom(Session& s) {
    // Reads the room from MyNode, so callers must run this before they assign the new room;
    // otherwise the notice and the farewell would name the room being entered.
    const int16_t current = s.MyNode.Room;
    SendControl(s, Control::RoomExit, {}, 0, current);
    if (current == 0)
        WriteText(s, Text::YouLeaveMain);
    else
        WriteText(s, Text::YouLeaveRoom, ColoredHandle(s, current));
}

void moveToRoom(Session& s, int16_t room) {
    PassOverUnheard(s);
    leaveCurrentRoom(s);
    s.MyNode.Room = room;
    SendControl(s, Control::RoomEnter, {}, 0, room);
    WriteText(s, Text::YouEnterRoom, ColoredHandle(s, room));
    // Other nodes learn of the move from this record: until it is stored, their JoinCmd and
    // WhoIsHere still find this node in the old room.
    WriteNode(s.board, ownNode(s), s.MyNode);
    ShowRecentLines(s);
}

// False in MAIN too, since MAIN is 0 and node numbers start at 1.
bool inOwnRoom(const Session& s) { return s.MyNode.Room == ownNode(s); }

}  // namespace

void ReturnToMain(Session& s) {
    LogLine(s.board, "JoinCmd: ReturnToMain:");
    // Starts from the stored record, so the WriteNode below puts back its other fields as they
    // were on disk and changes only Room.
    s.MyNode = ReadNode(s.board, ownNode(s));
    PassOverUnheard(s);
    leaveCurrentRoom(s);
    s.MyNode.Room = 0;
    SendControl(s, Control::RoomEnter, {}, 0, 0);
    WriteText(s, Text::YouEnterMain);
    WriteNode(s.board, ownNode(s), s.MyNode);
    ShowRecentLines(s);
}

void JoinCmd(Session& s, std::string_view argument) {
    const std::string wanted = TrimUpper(argument);
    // Tested before any handle lookup, so a user whose handle is MAIN cannot be joined by name.
    if (wanted == "MAIN") return ReturnToMain(s);
    int target;
    if (wanted.empty()) {
        if (s.MyNode.Room != 0) return ReturnToMain(s);
        target = ownNode(s);
    } else {
        target = FindNode(s.board, "", argument);
    }
    if (!ValidNode(s.board, target)) return WriteText(s, Text::NoRoomToJoin);

    const NodeRecord other = ReadNode(s.board, target);
    // A room can be entered only while its owner sits in it: with target 3, node 3 must be in the
    // chat with Room 3. An owner who is in MAIN or in room 5 fails the test.
    if (other.InChat() && other.Room == target) {
        RoomRecord room = ReadRoom(s.board, target);
        if (!room.Locked() || BitIsSet(room.Invited, ownNode(s)))
            moveToRoom(s, static_cast<int16_t>(target));
        else
            WriteText(s, Text::RoomLocked);
    } else if (target == ownNode(s)) {
        // The owner may always open its own room; lock and invitations are not consulted.
        RoomRecord room = ReadRoom(s.board, target);
        // Only Active changes; title, lock and invitations stay as the record has them. It is
        // stored before moveToRoom makes the owner present, which is what lets others in.
        room.Active = 1;
        WriteRoom(s.board, target, room);
        moveToRoom(s, static_cast<int16_t>(target));
    } else {
        WriteText(s, Text::NoRoomToJoin);
    }
}

void LockCmd(Session& s) {
    WriteLine(s);
    if (!inOwnRoom(s)) return WriteText(s, Text::OnlyInOwnRoom);
    const int16_t own = ownNode(s);
    RoomRecord room = ReadRoom(s.board, own);
    // The command is a toggle on the stored flag. Both branches touch only the kLocked bit and
    // share the one write at the end.
    if (room.Locked()) {
        room.RoomFlags = static_cast<int16_t>(room.RoomFlags & ~RoomRecord::kLocked);
        WriteText(s, Text::RoomNowUnlocked);
        SendControl(s, Control::RoomUnlock, {}, 0, s.MyNode.Room);
    } else {
        room.RoomFlags = static_cast<int16_t>(room.RoomFlags | RoomRecord::kLocked);
        WriteText(s, Text::RoomNowLocked);
        SendControl(s, Control::RoomLock, {}, 0, s.MyNode.Room);
    }
    WriteRoom(s.board, own, room);
}

void TitleCmd(Session& s, std::string_view argument) {
    WriteLine(s);
    if (!inOwnRoom(s)) return WriteText(s, Text::OnlyInOwnRoom);
    const int16_t own = ownNode(s);
    RoomRecord room = ReadRoom(s.board, own);
    // A title longer than the record's 28 characters keeps its first 25 and "...", so that
    // everybody who reads it sees that it goes on; its owner is told.
    constexpr size_t kTitleWidth = 28;
    std::string title = Trim(argument);
    const bool cut = title.size() > kTitleWidth;
    // The 25 characters are trimmed again so that no blank stands before the dots: a 30-character
    // title becomes 25 + 3 = 28, or 27 if only its 25th character is a space.
    if (cut) title = Trim(title.substr(0, kTitleWidth - 3)) + "...";
    room.Title = title;
    if (title.empty())
        WriteText(s, Text::TitleCleared);
    else
        WriteText(s, Text::TitleSet, title);
    if (cut) WriteText(s, Text::TitleCut, title);
    WriteRoom(s.board, own, room);
}

void InviteCmd(Session& s, std::string_view argument) {
    WriteLine(s);
    const int16_t node = FindNode(s.board, "", argument);
    // The number is also the bit index into Invited below, so it must be valid before anything is
    // sent or stored.
    if (!ValidNode(s.board, node)) return WriteText(s, Text::NoOtherUserByHandle);
    SendControl(s, Control::Invite, {}, node, s.MyNode.Room);
    WriteText(s, Text::InviteSent, ColoredHandle(s, node));
    const int16_t own = ownNode(s);
    RoomRecord room = ReadRoom(s.board, own);
    SetBit(room.Invited, node, 1);
    WriteRoom(s.board, own, room);
}

void UninviteCmd(Session& s, std::string_view argument) {
    WriteLine(s);
    const int16_t node = FindNode(s.board, "", argument);
    if (!ValidNode(s.board, node)) return WriteText(s, Text::NoOtherUserByHandle);
    const NodeRecord other = ReadNode(s.board, node);
    const int16_t own = ownNode(s);
    if (other.Room != own) return WriteText(s, Text::NotInYourRoom);
    SendControl(s, Control::Uninvite, {}, node, s.MyNode.Room);
    WriteText(s, Text::InviteWithdrawn, ColoredHandle(s, node));
    RoomRecord room = ReadRoom(s.board, own);
    SetBit(room.Invited, node, 0);
    WriteRoom(s.board, own, room);
}

}  // namespace mx
