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
#include "ground/session.h"
#include "terminal/output.h"
#include "util/strings.h"

namespace mx {

namespace {

constexpr int kStatus = 12, kPageState = 13, kActivity = 14, kPagedBy = 141, kFlags = 143;
constexpr uint8_t kUserOnLine = 3;
constexpr uint8_t kPageRequested = 2;

void writeNodeInfo(Session& s, int n, int k, std::string_view bytes) {
    WriteShared(s, s.files.nodeInfo, NodeInfoOffset(n, k),
                std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

/// The node a PAGE argument word names: a handle, else a short number; 0 for neither.
int pagedNode(Session& s, const std::string& word) {
    int n = FindNode(s, "", word);
    if (ValidNode(s, n)) return n;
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
    const bool valid = ValidNode(s, n);
    const bool board = s.nodeInfo.NodeInfoAvailable;
    uint8_t status = 0, pageState = 0, activity = 0;
    uint32_t flags = 0;
    if (valid) {
        ReadNode(s, n, s.OtherNode);
        if (board) {
            status = ReadNodeInfoByte(s, n, kStatus);
            pageState = ReadNodeInfoByte(s, n, kPageState);
            activity = ReadNodeInfoByte(s, n, kActivity);
            writeNodeInfo(s, n, kPagedBy, std::string(2, '\0'));
            flags = ReadBoardFlags(s, n);
        }
    }

    OutText(s, "", LineEnd::NewLine);
    auto say = [&](Text text, std::string_view sub = {}) {
        OutText(s, GetText(s, text, sub), LineEnd::NewLine);
    };
    if (n == s.drop.NodeNumber) return say(Text::PageSelf);
    if (!valid) return say(Text::PageNoSuchNode);
    if (s.OtherNode.Active == 1) {
        SendControl(s, Control::Page, message, static_cast<int16_t>(n), 0);
        OutText(s, GetText(s, Text::PageSentInChat, ColoredHandle(s, n)), LineEnd::None);
        OutText(s, message, LineEnd::NewLine);
        return;
    }
    if (!board || status != kUserOnLine) return say(Text::PageNobodyOnNode);
    if (activity >= 1 && activity <= 4) return say(Text::PageBusy);
    if (pageState != 0 && pageState != kPageRequested) return say(Text::PageAlreadyWaiting);

    say(Text::PageSentToBoard, Dec(n));
    WriteNodeInfoByte(s, n, kPageState, kPageRequested);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(s.drop.NodeNumber) & 0xFF);
    writeNodeInfo(s, n, kPagedBy, hex);
    std::array<uint8_t, 4> bytes{};
    putU32(bytes, 0, flags & ~uint32_t{1});
    writeNodeInfo(s, n, kFlags,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace mx
