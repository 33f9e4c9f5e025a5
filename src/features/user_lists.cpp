// USERS, SCAN and the who-is-here notice.
#include <string>
#include <vector>

#include "features/paging.h"
#include "features/rooms.h"
#include "files/config.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/text_table.h"
#include "startup/session.h"
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "util/bitset32.h"
#include "util/strings.h"

namespace mx {

namespace {

constexpr int kStatus = 12, kActivity = 14, kNameEnd = 41;  // name: 26 bytes from k = 16

void text(Session& s, int n, LineEnd end, std::string_view sub = {}) {
    OutText(s, GetText(s, n, sub), end);
}

bool registering(const NodeRecord& r) { return TrimUpper(r.Handle) == "NEW.USER"; }

/// The listing line of a chat node (text 182 already written).
void listChatNode(Session& s, const NodeRecord& r) {
    const std::string handle = GenderColorCode(s, r.Gender) + Trim(r.Handle);
    if (r.Configuring == 1) {
        text(s, 183, LineEnd::None);
        OutText(s, handle, LineEnd::None);
        text(s, 187, LineEnd::NewLine);
        return;
    }
    if (registering(r)) return text(s, 188, LineEnd::NewLine);
    text(s, 183, LineEnd::None);
    OutText(s, handle, LineEnd::None);
    const int room = r.Room;
    if (room == 0) return text(s, 184, LineEnd::NewLine);
    if (!ValidNode(s, room)) return OutText(s, "", LineEnd::NewLine);
    text(s, 185, LineEnd::None, ColoredHandle(s, room));
    ReadRoom(s, room, s.RoomBuffer);
    const std::string title = Trim(s.RoomBuffer.Title);
    if (!title.empty())
        text(s, 186, LineEnd::NewLine, title);
    else
        OutText(s, "", LineEnd::NewLine);
}

/// The listing line of a board node from NODEINFO.DAT; nothing for status 0.
void listBoardNode(Session& s, int n) {
    const uint8_t status = ReadNodeInfoByte(s, n, kStatus);
    if (status == 0) return;
    const uint8_t activity = ReadNodeInfoByte(s, n, kActivity);
    const std::string name = s.Cfg.HideReals ? std::string("Someone") : BoardCallerName(s, n);
    text(s, 182, LineEnd::None, Dec(n));
    switch (status) {
        case 1:
            return text(s, 86, LineEnd::NewLine);
        case 2:
            return text(s, 87, LineEnd::NewLine);
        case 4:
            return text(s, 89, LineEnd::NewLine);
        case 5:
            return text(s, 90, LineEnd::NewLine);
        case 6:
            return text(s, 91, LineEnd::NewLine);
        case 3:
            text(s, 189, LineEnd::None);
            OutText(s, name + " ", LineEnd::None);
            return text(s, activity <= 6 ? 110 + activity : 117, LineEnd::NewLine);
        default:
            return text(s, 92, LineEnd::NewLine);
    }
}

bool boardRecordPresent(Session& s, int n) {
    return s.nodeInfo.NodeInfoAvailable && s.files.nodeInfo.isOpen() &&
           SharedLength(s, s.files.nodeInfo) >= NodeInfoOffset(n, kNameEnd) + 1;
}

}  // namespace

void ListUsers(Session& s) {
    OutText(s, "", LineEnd::NewLine);
    text(s, 180, LineEnd::NewLine);
    text(s, 181, LineEnd::NewLine);
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadNode(s, n, s.OtherNode);
        if (s.OtherNode.Active == 1) {
            text(s, 182, LineEnd::None, Dec(n));
            listChatNode(s, s.OtherNode);
        } else if (boardRecordPresent(s, n)) {
            listBoardNode(s, n);
        } else {
            text(s, 182, LineEnd::None, Dec(n));
            text(s, 92, LineEnd::NewLine);
        }
    }
    text(s, 51, LineEnd::NewLine);
}

void ScanRooms(Session& s) {
    OutText(s, "", LineEnd::NewLine);
    text(s, 171, LineEnd::NewLine);
    text(s, 173, LineEnd::NewLine);
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadRoom(s, n, s.RoomBuffer);
        if (s.RoomBuffer.Busy != 0 || s.RoomBuffer.Active != 1) continue;
        std::string owner = ColoredHandle(s, n) + "'s";
        if (owner.size() < 16) owner.resize(16, ' ');
        std::string line = GetText(s, 172, owner) + " ";
        const std::string title = Trim(s.RoomBuffer.Title);
        line += title.empty() ? std::string(28, ' ') : PadTo(title, 28) + " ";
        // Appended rather than " " + text: GCC 12 warns falsely (-Wrestrict) on a literal
        // joined to a temporary string when it inlines the join.
        if (s.RoomBuffer.RoomFlags & 1) line.append(" ").append(GetText(s, 174));
        if (BitIsSet(s.RoomBuffer.Invited, s.drop.NodeNumber))
            line.append(" ").append(GetText(s, 175));
        OutText(s, line, LineEnd::NewLine);
    }
    OutText(s, "", LineEnd::NewLine);
}

void WhoIsHere(Session& s) {
    const int room = s.MyNode.Room;
    if (room != 0)
        text(s, 70, LineEnd::NewLine, ValidNode(s, room) ? NodeHandle(s, room) : std::string());
    else
        text(s, 71, LineEnd::NewLine);
    text(s, 79, LineEnd::None);
    text(s, 72, LineEnd::None);

    std::vector<std::string> here;
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        if (n == s.drop.NodeNumber) continue;
        ReadNode(s, n, s.OtherNode);
        const NodeRecord& r = s.OtherNode;
        if (r.Active == 1 && r.Configuring == 0 && r.Room == room && !registering(r))
            here.push_back(Trim(r.Handle));
    }
    if (here.empty()) {
        text(s, 76, LineEnd::NewLine);
        DisplayFile(s, DirPrefix(s.Cfg.DataPath) + "ALLALONE.BBS");
        return;
    }
    if (here.size() == 1) {
        OutText(s, here[0], LineEnd::None);
        return text(s, 75, LineEnd::NewLine);
    }
    const std::string comma = GetText(s, 73);
    std::string joined = here[0];
    for (size_t i = 1; i + 1 < here.size(); ++i) joined += comma + here[i];
    joined += GetText(s, 78) + here.back();
    OutText(s, joined, LineEnd::None);
    text(s, 74, LineEnd::NewLine);
}

}  // namespace mx
