// USERS, SCAN and the who-is-here notice.
#include <string>
#include <vector>

#include "features/handle_colours.h"
#include "features/paging.h"
#include "features/rooms.h"
#include "files/config.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "files/text_table.h"
#include "ground/session.h"
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "util/bitset32.h"
#include "util/strings.h"

namespace mx {

namespace {

constexpr int kStatus = 12, kActivity = 14, kNameEnd = 41;  // name: 26 bytes from k = 16

void text(Session& s, Text n, LineEnd end, std::string_view sub = {}) {
    OutText(s, GetText(s, n, sub), end);
}

bool registering(const NodeRecord& r) { return TrimUpper(r.Handle) == "NEW.USER"; }

/// The listing line of a chat node (Text::UserListNode already written).
void listChatNode(Session& s, const NodeRecord& r) {
    const std::string handle = GenderColorCode(s, r.Gender) + Trim(r.Handle);
    if (r.Configuring == 1) {
        text(s, Text::UserListBeforeHandle, LineEnd::None);
        OutText(s, handle, LineEnd::None);
        text(s, Text::UserListInSettings, LineEnd::NewLine);
        return;
    }
    if (registering(r)) return text(s, Text::UserListRegistering, LineEnd::NewLine);
    text(s, Text::UserListBeforeHandle, LineEnd::None);
    OutText(s, handle, LineEnd::None);
    // The chat-network link: its handle is the channel's name.
    if (IsLinkNode(r)) return text(s, Text::UserListLink, LineEnd::NewLine);
    const int room = r.Room;
    if (room == 0) return text(s, Text::UserListInMain, LineEnd::NewLine);
    if (!ValidNode(s, room)) return OutText(s, "", LineEnd::NewLine);
    text(s, Text::UserListInRoom, LineEnd::None, ColoredHandle(s, room));
    ReadRoom(s, room, s.RoomBuffer);
    const std::string title = Trim(s.RoomBuffer.Title);
    if (!title.empty())
        text(s, Text::UserListRoomTitle, LineEnd::NewLine, title);
    else
        OutText(s, "", LineEnd::NewLine);
}

/// The listing line of a board node from NODEINFO.DAT; nothing for status 0.
void listBoardNode(Session& s, int n) {
    const uint8_t status = ReadNodeInfoByte(s, n, kStatus);
    if (status == 0) return;
    const uint8_t activity = ReadNodeInfoByte(s, n, kActivity);
    const std::string name = s.Cfg.HideReals ? std::string("Someone") : BoardCallerName(s, n);
    text(s, Text::UserListNode, LineEnd::None, Dec(n));
    switch (status) {
        case 1:
            return text(s, Text::NodeWaiting, LineEnd::NewLine);
        case 2:
            return text(s, Text::NodeLoggingOn, LineEnd::NewLine);
        case 4:
            return text(s, Text::NodeUsedBySysop, LineEnd::NewLine);
        case 5:
            return text(s, Text::NodeRunningEvent, LineEnd::NewLine);
        case 6:
            return text(s, Text::NodeDown, LineEnd::NewLine);
        case 3:
            text(s, Text::UserListOnBoard, LineEnd::None);
            OutText(s, name + " ", LineEnd::None);
            return text(s, BoardActivityText(activity), LineEnd::NewLine);
        default:
            return text(s, Text::NodeNotInChat, LineEnd::NewLine);
    }
}

bool boardRecordPresent(Session& s, int n) {
    return s.nodeInfo.NodeInfoAvailable && s.files.nodeInfo.IsOpen() &&
           SharedLength(s, s.files.nodeInfo) >= NodeInfoOffset(n, kNameEnd) + 1;
}

}  // namespace

void ListUsers(Session& s) {
    OutText(s, "", LineEnd::NewLine);
    text(s, Text::UserListTitle, LineEnd::NewLine);
    text(s, Text::UserListRule, LineEnd::NewLine);
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadNode(s, n, s.OtherNode);
        if (s.OtherNode.Active == 1) {
            text(s, Text::UserListNode, LineEnd::None, Dec(n));
            listChatNode(s, s.OtherNode);
        } else if (boardRecordPresent(s, n)) {
            listBoardNode(s, n);
        } else {
            text(s, Text::UserListNode, LineEnd::None, Dec(n));
            text(s, Text::NodeNotInChat, LineEnd::NewLine);
        }
    }
    text(s, Text::NormalColor, LineEnd::NewLine);
}

void ScanRooms(Session& s) {
    OutText(s, "", LineEnd::NewLine);
    text(s, Text::RoomListTitle, LineEnd::NewLine);
    text(s, Text::RoomListHeader, LineEnd::NewLine);
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadRoom(s, n, s.RoomBuffer);
        if (s.RoomBuffer.Busy != 0 || s.RoomBuffer.Active != 1) continue;
        std::string owner = ColoredHandle(s, n) + "'s";
        if (owner.size() < 16) owner.resize(16, ' ');
        std::string line = GetText(s, Text::RoomListOwner, owner) + " ";
        const std::string title = Trim(s.RoomBuffer.Title);
        line += title.empty() ? std::string(28, ' ') : PadTo(title, 28) + " ";
        // Appended rather than " " + text: GCC 12 warns falsely (-Wrestrict) on a literal
        // joined to a temporary string when it inlines the join.
        if (s.RoomBuffer.RoomFlags & 1) line.append(" ").append(GetText(s, Text::RoomListLocked));
        if (BitIsSet(s.RoomBuffer.Invited, s.drop.NodeNumber))
            line.append(" ").append(GetText(s, Text::RoomListInvited));
        OutText(s, line, LineEnd::NewLine);
    }
    OutText(s, "", LineEnd::NewLine);
}

void WhoIsHere(Session& s) {
    const int room = s.MyNode.Room;
    if (room != 0)
        text(s, Text::HereInRoom, LineEnd::NewLine,
             ValidNode(s, room) ? NodeHandle(s, room) : std::string());
    else
        text(s, Text::HereInMain, LineEnd::NewLine);
    text(s, Text::HereBullet, LineEnd::None);
    text(s, Text::HereNameColor, LineEnd::None);

    std::vector<std::string> here;
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        if (n == s.drop.NodeNumber) continue;
        ReadNode(s, n, s.OtherNode);
        const NodeRecord& r = s.OtherNode;
        if (r.Active == 1 && r.Configuring == 0 && r.Room == room && !registering(r))
            here.push_back(Trim(r.Handle));
    }
    if (here.empty()) {
        text(s, Text::HereIsNobody, LineEnd::NewLine);
        DisplayFile(s, DirPrefix(s.Cfg.DataPath) + "ALLALONE.BBS");
        return;
    }
    if (here.size() == 1) {
        OutText(s, here[0], LineEnd::None);
        return text(s, Text::HereIsOne, LineEnd::NewLine);
    }
    const std::string comma = GetText(s, Text::HereComma);
    std::string joined = here[0];
    for (size_t i = 1; i + 1 < here.size(); ++i) joined += comma + here[i];
    joined += GetText(s, Text::HereAnd) + here.back();
    OutText(s, joined, LineEnd::None);
    text(s, Text::HereAreSeveral, LineEnd::NewLine);
}

}  // namespace mx
