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
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "util/bitset32.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

namespace {

void text(Session& s, Text n, LineEnd end, std::string_view sub = {}) {
    OutText(s, GetText(s.board, n, sub), end);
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
    if (!ValidNode(s.board, room)) return OutText(s, "", LineEnd::NewLine);
    text(s, Text::UserListInRoom, LineEnd::None, ColoredHandle(s, room));
    const std::string title = Trim(ReadRoom(s.board, room).Title);
    if (!title.empty())
        text(s, Text::UserListRoomTitle, LineEnd::NewLine, title);
    else
        OutText(s, "", LineEnd::NewLine);
}

/// The listing line of a board node from NODEINFO.DAT; nothing for status 0.
void listBoardNode(Session& s, int n) {
    const uint8_t status = ReadBoardByte(s.board, n, BoardField::Status);
    if (status == 0) return;
    const uint8_t activity = ReadBoardByte(s.board, n, BoardField::Activity);
    const std::string name =
        s.board.Cfg.HideReals ? std::string("Someone") : BoardCallerName(s.board, n);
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

bool boardRecordPresent(Session& s, int n) { return BoardCallerNamePresent(s.board, n); }

}  // namespace

void ListUsers(Session& s) {
    OutText(s, "", LineEnd::NewLine);
    text(s, Text::UserListTitle, LineEnd::NewLine);
    text(s, Text::UserListRule, LineEnd::NewLine);
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        const NodeRecord other = ReadNode(s.board, n);
        if (other.Active == 1) {
            text(s, Text::UserListNode, LineEnd::None, Dec(n));
            listChatNode(s, other);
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
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        RoomRecord room = ReadRoom(s.board, n);
        if (room.Busy != 0 || room.Active != 1) continue;
        std::string owner = ColoredHandle(s, n) + "'s";
        if (owner.size() < 16) owner.resize(16, ' ');
        std::string line = GetText(s.board, Text::RoomListOwner, owner) + " ";
        const std::string title = Trim(room.Title);
        line += title.empty() ? std::string(28, ' ') : PadTo(title, 28) + " ";
        // Appended rather than " " + text: GCC 12 warns falsely (-Wrestrict) on a literal
        // joined to a temporary string when it inlines the join.
        if (room.RoomFlags & 1) line.append(" ").append(GetText(s.board, Text::RoomListLocked));
        if (BitIsSet(room.Invited, s.board.Node))
            line.append(" ").append(GetText(s.board, Text::RoomListInvited));
        OutText(s, line, LineEnd::NewLine);
    }
    OutText(s, "", LineEnd::NewLine);
}

void WhoIsHere(Session& s) {
    const int room = s.MyNode.Room;
    if (room != 0)
        text(s, Text::HereInRoom, LineEnd::NewLine,
             ValidNode(s.board, room) ? NodeHandle(s.board, room) : std::string());
    else
        text(s, Text::HereInMain, LineEnd::NewLine);
    text(s, Text::HereBullet, LineEnd::None);
    text(s, Text::HereNameColor, LineEnd::None);

    std::vector<std::string> here;
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        if (n == s.board.Node) continue;
        const NodeRecord other = ReadNode(s.board, n);
        const NodeRecord& r = other;
        if (r.Active == 1 && r.Configuring == 0 && r.Room == room && !registering(r))
            here.push_back(Trim(r.Handle));
    }
    if (here.empty()) {
        text(s, Text::HereIsNobody, LineEnd::NewLine);
        DisplayFile(s, DirPrefix(s.board.Cfg.DataPath) + "ALLALONE.BBS");
        return;
    }
    if (here.size() == 1) {
        OutText(s, here[0], LineEnd::None);
        return text(s, Text::HereIsOne, LineEnd::NewLine);
    }
    const std::string comma = GetText(s.board, Text::HereComma);
    std::string joined = here[0];
    for (size_t i = 1; i + 1 < here.size(); ++i) joined += comma + here[i];
    joined += GetText(s.board, Text::HereAnd) + here.back();
    OutText(s, joined, LineEnd::None);
    text(s, Text::HereAreSeveral, LineEnd::NewLine);
}

}  // namespace mx
