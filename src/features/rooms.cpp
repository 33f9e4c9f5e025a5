#include "features/rooms.h"

#include "features/handle_colours.h"
#include "features/recent_lines.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/text_table.h"
#include "ground/session.h"
#include "terminal/output.h"
#include "util/bitset32.h"
#include "util/strings.h"

namespace mx {

namespace {

constexpr int16_t kLockBit = 1;

void say(Session& s, Text text, std::string_view sub = {}) {
    OutText(s, GetText(s, text, sub), LineEnd::NewLine);
}

int16_t ownNode(const Session& s) { return s.drop.NodeNumber; }

/// The exit half of a room change: the notice to the room being left and the farewell text.
void leaveCurrentRoom(Session& s) {
    const int16_t current = s.MyNode.Room;
    SendControl(s, Control::RoomExit, {}, 0, current);
    if (current == 0)
        say(s, Text::YouLeaveMain);
    else
        say(s, Text::YouLeaveRoom, ColoredHandle(s, current));
}

void moveToRoom(Session& s, int16_t room) {
    leaveCurrentRoom(s);
    s.MyNode.Room = room;
    SendControl(s, Control::RoomEnter, {}, 0, room);
    say(s, Text::YouEnterRoom, ColoredHandle(s, room));
    WriteNode(s, ownNode(s), s.MyNode);
    ShowRecentLines(s);
}

bool inOwnRoom(const Session& s) { return s.MyNode.Room == ownNode(s); }

}  // namespace

void ReturnToMain(Session& s) {
    LogLine(s, "JoinCmd: ReturnToMain:");
    ReadNode(s, ownNode(s), s.MyNode);
    leaveCurrentRoom(s);
    s.MyNode.Room = 0;
    SendControl(s, Control::RoomEnter, {}, 0, 0);
    say(s, Text::YouEnterMain);
    WriteNode(s, ownNode(s), s.MyNode);
    ShowRecentLines(s);
}

void JoinCmd(Session& s, std::string_view argument) {
    const std::string wanted = TrimUpper(argument);
    if (wanted == "MAIN") return ReturnToMain(s);
    int target;
    if (wanted.empty()) {
        if (s.MyNode.Room != 0) return ReturnToMain(s);
        target = ownNode(s);
    } else {
        target = FindNode(s, "", argument);
    }
    if (!ValidNode(s, target)) return say(s, Text::NoRoomToJoin);

    ReadNode(s, target, s.OtherNode);
    if (s.OtherNode.Active == 1 && s.OtherNode.Room == target) {
        ReadRoom(s, target, s.RoomBuffer);
        const bool locked = (s.RoomBuffer.RoomFlags & kLockBit) != 0;
        if (!locked || BitIsSet(s.RoomBuffer.Invited, ownNode(s)))
            moveToRoom(s, static_cast<int16_t>(target));
        else
            say(s, Text::RoomLocked);
    } else if (target == ownNode(s)) {
        // The owner may always open its own room; lock and invitations are not consulted.
        ReadRoom(s, target, s.RoomBuffer);
        s.RoomBuffer.Active = 1;
        WriteRoom(s, target, s.RoomBuffer);
        moveToRoom(s, static_cast<int16_t>(target));
    } else {
        say(s, Text::NoRoomToJoin);
    }
}

void LockCmd(Session& s) {
    OutText(s, "", LineEnd::NewLine);
    if (!inOwnRoom(s)) return say(s, Text::OnlyInOwnRoom);
    const int16_t own = ownNode(s);
    ReadRoom(s, own, s.RoomBuffer);
    if (s.RoomBuffer.RoomFlags & kLockBit) {
        s.RoomBuffer.RoomFlags = static_cast<int16_t>(s.RoomBuffer.RoomFlags & ~kLockBit);
        say(s, Text::RoomNowUnlocked);
        SendControl(s, Control::RoomUnlock, {}, 0, s.MyNode.Room);
    } else {
        s.RoomBuffer.RoomFlags = static_cast<int16_t>(s.RoomBuffer.RoomFlags | kLockBit);
        say(s, Text::RoomNowLocked);
        SendControl(s, Control::RoomLock, {}, 0, s.MyNode.Room);
    }
    WriteRoom(s, own, s.RoomBuffer);
}

void TitleCmd(Session& s, std::string_view argument) {
    OutText(s, "", LineEnd::NewLine);
    if (!inOwnRoom(s)) return say(s, Text::OnlyInOwnRoom);
    const int16_t own = ownNode(s);
    ReadRoom(s, own, s.RoomBuffer);
    const std::string title = Trim(argument).substr(0, 28);
    s.RoomBuffer.Title = title;
    if (title.empty())
        say(s, Text::TitleCleared);
    else
        say(s, Text::TitleSet, title);
    WriteRoom(s, own, s.RoomBuffer);
}

void InviteCmd(Session& s, std::string_view argument) {
    OutText(s, "", LineEnd::NewLine);
    const int16_t node = FindNode(s, "", argument);
    if (!ValidNode(s, node)) return say(s, Text::NoOtherUserByHandle);
    SendControl(s, Control::Invite, {}, node, s.MyNode.Room);
    say(s, Text::InviteSent, ColoredHandle(s, node));
    const int16_t own = ownNode(s);
    ReadRoom(s, own, s.RoomBuffer);
    SetBit(s.RoomBuffer.Invited, node, 1);
    WriteRoom(s, own, s.RoomBuffer);
}

void UninviteCmd(Session& s, std::string_view argument) {
    OutText(s, "", LineEnd::NewLine);
    const int16_t node = FindNode(s, "", argument);
    if (!ValidNode(s, node)) return say(s, Text::NoOtherUserByHandle);
    ReadNode(s, node, s.OtherNode);
    const int16_t own = ownNode(s);
    if (s.OtherNode.Room != own) return say(s, Text::NotInYourRoom);
    SendControl(s, Control::Uninvite, {}, node, s.MyNode.Room);
    say(s, Text::InviteWithdrawn, ColoredHandle(s, node));
    ReadRoom(s, own, s.RoomBuffer);
    SetBit(s.RoomBuffer.Invited, node, 0);
    WriteRoom(s, own, s.RoomBuffer);
}

}  // namespace mx
