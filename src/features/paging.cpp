/*
 * Resolves the first word of a page to a node and delivers the page in one of two ways: as a
 * control message when that node is in the chat, or through its board page fields when its user is
 * elsewhere on the board. The checks run from the most general to the most specific, and each
 * refusal writes its text and returns.
 */
#include "features/paging.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "features/handle_colours.h"
#include "features/rooms.h"
#include "files/codec.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "files/text_table.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

/// The node a PAGE argument word names: a handle, else a short number; 0 for neither.
int pagedNode(Session& s, const std::string& word) {
    int n = FindNode(s.board, "", word);
    if (ValidNode(s.board, n)) return n;
    // The handle lookup comes first, so a number is tried only when no handle fits. The range
    // check keeps PageCmd's cast to int16_t exact; whether such a node exists is still for PageCmd
    // to test.
    if (!word.empty() && word.size() <= 3) {
        double v = std::round(LeadingNumber(word));
        if (v >= -32768 && v <= 32767) return static_cast<int>(v);
    }
    return 0;
}

}  // namespace

void PageCmd(Session& s, std::string_view argument) {
    size_t space = argument.find(' ');
    std::string word = TrimUpper(argument.substr(0, space));
    std::string message =
        space == std::string_view::npos ? std::string() : Trim(argument.substr(space + 1));

    const int n = pagedNode(s, word);
    const bool valid = ValidNode(s.board, n);
    const bool board = s.board.nodeInfo.NodeInfoAvailable;
    BoardMarks marks;
    uint32_t flags = 0;
    NodeRecord other;
    if (valid) {
        other = ReadNode(s.board, n);
        if (board) {
            marks = ReadBoardMarks(s.board, n);
            WritePagedBy(s.board, n, {});
            flags = ReadBoardFlags(s.board, n);
        }
    }

    WriteLine(s);
    auto say = [&](Text text, std::string_view sub = {}) { WriteText(s, text, sub); };
    if (n == s.board.Node) return say(Text::PageSelf);
    if (!valid) return say(Text::PageNoSuchNode);
    if (other.InChat()) {
        SendControl(s, Control::Page, message, static_cast<int16_t>(n), 0);
        WriteText(s, Text::PageSentInChat, ColoredHandle(s, n), LineEnd::None);
        OutText(s, message, LineEnd::NewLine);
        return;
    }
    if (!board || marks.Status != kBoardUserOnLine) return say(Text::PageNobodyOnNode);
    if (marks.Activity >= 1 && marks.Activity <= 4) return say(Text::PageBusy);
    // State 0 and a request still pending both let the page through, so a second page replaces the
    // first pager's number; any other state refuses.
    if (marks.PageState != 0 && marks.PageState != kPageRequested)
        return say(Text::PageAlreadyWaiting);

    say(Text::PageSentToBoard, Dec(n));
    WriteBoardByte(s.board, n, BoardField::PageState, kPageRequested);
    char hex[8];
    // The mask keeps the number to two hexadecimal digits, which fit the buffer: node 26 is
    // written as "1A".
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(s.board.Node) & 0xFF);
    WritePagedBy(s.board, n, hex);
    // Only bit 0 is cleared, the others go back as read above: flags of 5 become 4.
    WriteBoardFlags(s.board, n, flags & ~uint32_t{1});
}

}  // namespace mx
