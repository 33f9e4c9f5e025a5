// USERS, SCAN and the who-is-here notice.
#include <string>
#include <vector>

#include "features/handle_colours.h"
#include "features/link_view.h"
#include "features/paging.h"
#include "features/rooms.h"
#include "files/config.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "terminal/display_file.h"
#include "terminal/output.h"
#include "util/bitset32.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

namespace {

// Compared trimmed and in upper case, so neither padding nor case matters. The listing shows such
// a node without its handle, and WhoIsHere leaves it out.
bool registering(const NodeRecord& r) { return TrimUpper(r.Handle) == "NEW.USER"; }

/// The listing line of a chat node (Text::UserListNode already written).
void listChatNode(Session& s, int n, const NodeRecord& r) {
    const std::string handle = GenderColorCode(s, r.Gender) + ShownName(r.Handle);
    // Tested first, so a node in its settings is listed that way whatever its room, and even while
    // its handle is still the registering one.
    if (r.Configuring == 1) {
        WriteText(s, Text::UserListBeforeHandle, {}, LineEnd::None);
        OutText(s, handle, LineEnd::None);
        WriteText(s, Text::UserListInSettings);
        return;
    }
    if (registering(r)) return WriteText(s, Text::UserListRegistering);
    WriteText(s, Text::UserListBeforeHandle, {}, LineEnd::None);
    OutText(s, handle, LineEnd::None);
    // The chat-network link: its handle is the channel's name.
    if (IsLinkNode(r)) {
        WriteText(s, Text::UserListLink);
        return ListLinkState(s, n);
    }
    const int room = r.Room;
    if (room == 0) return WriteText(s, Text::UserListInMain);
    // Room comes from another node's record; a number that is no valid node only ends the line
    // here, before it is used to look up a handle or a room record.
    if (!ValidNode(s.board, room)) return WriteLine(s);
    WriteText(s, Text::UserListInRoom, ColoredHandle(s, room), LineEnd::None);
    // The room text above left the line open, so either the title or the bare line end has to
    // close it.
    const std::string title = ShownName(ReadRoom(s.board, room).Title);
    if (!title.empty())
        WriteText(s, Text::UserListRoomTitle, title);
    else
        WriteLine(s);
}

/// The listing line of a board node from NODEINFO.DAT; nothing for status 0.
void listBoardNode(Session& s, int n) {
    const uint8_t status = ReadBoardByte(s.board, n, BoardField::Status);
    // Leaves before the node number is written, so a node with status 0 gets no line at all rather
    // than a number with nothing behind it.
    if (status == 0) return;
    const uint8_t activity = ReadBoardByte(s.board, n, BoardField::Activity);
    // With HideReals on, the caller's name is not even looked up. The name is used for status 3
    // only; the other states are shown without it.
    const std::string name =
        s.board.Cfg.HideReals ? std::string("Someone") : ShownName(BoardCallerName(s.board, n));
    WriteText(s, Text::UserListNode, Dec(n), LineEnd::None);
    switch (status) {
        case 1:
            return WriteText(s, Text::NodeWaiting);
        case 2:
            return WriteText(s, Text::NodeLoggingOn);
        case 4:
            return WriteText(s, Text::NodeUsedBySysop);
        case 5:
            return WriteText(s, Text::NodeRunningEvent);
        case 6:
            return WriteText(s, Text::NodeDown);
        case 3:
            WriteText(s, Text::UserListOnBoard, {}, LineEnd::None);
            OutText(s, name + " ", LineEnd::None);
            return WriteText(s, BoardActivityText(activity));
        // Status 0 has already returned, so this takes the codes from 7 up.
        default:
            return WriteText(s, Text::NodeNotInChat);
    }
}

bool boardRecordPresent(Session& s, int n) { return BoardCallerNamePresent(s.board, n); }

}  // namespace

void ListUsers(Session& s) {
    WriteLine(s);
    WriteText(s, Text::UserListTitle);
    WriteText(s, Text::UserListRule);
    // The chat's own node record comes first: a node in the chat is listed from it even if the
    // board has a caller name for it. The board's data is asked only for nodes not in the chat,
    // and a node with neither still gets a line saying so.
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        const NodeRecord other = ReadNode(s.board, n);
        if (other.InChat()) {
            WriteText(s, Text::UserListNode, Dec(n), LineEnd::None);
            listChatNode(s, n, other);
        } else if (boardRecordPresent(s, n)) {
            listBoardNode(s, n);
        } else {
            WriteText(s, Text::UserListNode, Dec(n), LineEnd::None);
            WriteText(s, Text::NodeNotInChat);
        }
    }
    ListNetworkUsers(s);
    WriteText(s, Text::NormalColor);
}

namespace {
constexpr size_t kOwnerColumn = 18;  // a 16-character handle and "'s"
}  // namespace

void ScanRooms(Session& s) {
    WriteLine(s);
    WriteText(s, Text::RoomListTitle);
    WriteText(s, Text::RoomListHeader);
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        RoomRecord room = ReadRoom(s.board, n);
        if (room.Busy != 0 || !room.IsOpen()) continue;
        // The owner's column is as wide as the longest handle and its "'s", counted as the
        // caller sees it (without the colour codes), so that the titles and marks line up.
        std::string owner = ColoredHandle(s, n) + "'s";
        // ColoredHandle puts colour codes into the string, so its size() would count characters
        // that take no room on the screen.
        const size_t shown = WithoutCodes(owner).size();
        // A 5-character handle shows as 7 with its "'s" and gets 11 blanks, which makes 18. An
        // owner already that wide is left as it is, never cut.
        if (shown < kOwnerColumn) owner.append(kOwnerColumn - shown, ' ');
        std::string line = GetText(s.board, Text::RoomListOwner, owner) + " ";
        const std::string title = ShownName(room.Title);
        line += title.empty() ? std::string(28, ' ') : PadTo(title, 28) + " ";
        // Appended rather than " " + text: GCC 12 warns falsely (-Wrestrict) on a literal
        // joined to a temporary string when it inlines the join.
        if (room.Locked()) line.append(" ").append(GetText(s.board, Text::RoomListLocked));
        // Tests the bit of the node that is looking, so the mark tells this caller that they are
        // invited, not that somebody is.
        if (BitIsSet(room.Invited, s.board.Node))
            line.append(" ").append(GetText(s.board, Text::RoomListInvited));
        OutText(s, line, LineEnd::NewLine);
    }
    WriteLine(s);
}

void WhoIsHere(Session& s) {
    const int room = s.MyNode.Room;
    if (room != 0)
        WriteText(s, Text::HereInRoom,
                  ValidNode(s.board, room) ? NodeHandle(s.board, room) : std::string());
    else
        WriteText(s, Text::HereInMain);
    WriteText(s, Text::HereBullet, {}, LineEnd::None);
    WriteText(s, Text::HereNameColor, {}, LineEnd::None);

    // The names are gathered before any is written, because the wording depends on whether there
    // are none, one or several.
    std::vector<std::string> here;
    for (int n = 1; n <= s.board.Cfg.MaxNodes; ++n) {
        if (n == s.board.Node) continue;
        const NodeRecord other = ReadNode(s.board, n);
        const NodeRecord& r = other;
        // Room is compared with the caller's own, so 0 matches the others in MAIN. Nodes in their
        // settings or still registering are left out even when their record names this room.
        if (r.InChat() && r.Configuring == 0 && r.Room == room && !registering(r))
            here.push_back(ShownName(r.Handle));
    }
    // Returning here also guarantees that here[0] and here.back() exist below.
    if (here.empty()) {
        WriteText(s, Text::HereIsNobody);
        DisplayFile(s, DirPrefix(s.board.Cfg.DataPath) + "ALLALONE.BBS");
        return;
    }
    if (here.size() == 1) {
        OutText(s, here[0], LineEnd::None);
        return WriteText(s, Text::HereIsOne);
    }
    const std::string comma = GetText(s.board, Text::HereComma);
    std::string joined = here[0];
    // Joins the middle names only; the last one follows HereAnd. With three names the loop runs
    // once, for here[1]; with two it does not run, and the result is here[0], HereAnd, here[1].
    for (size_t i = 1; i + 1 < here.size(); ++i) joined += comma + here[i];
    joined += GetText(s.board, Text::HereAnd) + here.back();
    OutText(s, joined, LineEnd::None);
    WriteText(s, Text::HereAreSeveral);
}

}  // namespace mx
