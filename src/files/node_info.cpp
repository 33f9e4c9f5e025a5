#include "files/node_info.h"

#include <algorithm>
#include <array>

#include "files/codec.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/session.h"

namespace mx {
namespace {

constexpr int kStatus = 12, kPage = 13, kActivity = 14, kCallerName = 16, kFlags = 143;
constexpr uint8_t kPageInChat = 3, kActivityInChat = 6;

// The field lies inside the file: only bytes the board's file already has are read or
// written, so a file that describes fewer nodes is never grown or padded by this program.
bool fieldPresent(Session& s, int n, int k, size_t width) {
    if (!s.nodeInfo.NodeInfoAvailable || n < 1 || n > s.Cfg.MaxNodes || width == 0) return false;
    return NodeInfoOffset(n, k) + static_cast<int64_t>(width) <= SharedLength(s, s.files.nodeInfo);
}

}  // namespace

void ReadNodeInfoBytes(Session& s, int n, int k, std::span<uint8_t> bytes) {
    std::fill(bytes.begin(), bytes.end(), 0);
    if (!fieldPresent(s, n, k, bytes.size())) return;
    ReadShared(s, s.files.nodeInfo, NodeInfoOffset(n, k), bytes);
}

void WriteNodeInfoBytes(Session& s, int n, int k, std::span<const uint8_t> bytes) {
    if (!fieldPresent(s, n, k, bytes.size())) return;
    WriteShared(s, s.files.nodeInfo, NodeInfoOffset(n, k), bytes);
}

uint8_t ReadNodeInfoByte(Session& s, int n, int k) {
    std::array<uint8_t, 1> b{};
    ReadNodeInfoBytes(s, n, k, b);
    return b[0];
}

void WriteNodeInfoByte(Session& s, int n, int k, uint8_t value) {
    const std::array<uint8_t, 1> b{value};
    WriteNodeInfoBytes(s, n, k, b);
}

std::string BoardCallerName(Session& s, int n) {
    std::array<uint8_t, 26> b{};
    ReadNodeInfoBytes(s, n, kCallerName, b);
    const size_t length = std::min<size_t>(b[0], 25);
    return std::string(reinterpret_cast<const char*>(b.data() + 1), length);
}

uint32_t ReadBoardFlags(Session& s, int n) {
    std::array<uint8_t, 4> b{};
    ReadNodeInfoBytes(s, n, kFlags, b);
    return getU32(b, 0);
}

void WriteBoardFlags(Session& s, int n, uint32_t flags) {
    std::array<uint8_t, 4> b{};
    putU32(b, 0, flags);
    WriteNodeInfoBytes(s, n, kFlags, b);
}

void MarkInChat(Session& s) {
    NodeInfoState& info = s.nodeInfo;
    if (!info.NodeInfoAvailable) return;
    const int n = s.drop.NodeNumber;
    info.SavedBoardStatus = ReadNodeInfoByte(s, n, kStatus);
    info.SavedPageState = ReadNodeInfoByte(s, n, kPage);
    info.SavedBoardActivity = ReadNodeInfoByte(s, n, kActivity);
    // 3 is this program's own mark, left by a run that did not end cleanly.
    if (info.SavedPageState == kPageInChat) info.SavedPageState = 0;
    const std::array<uint8_t, 3> mark{info.SavedBoardStatus, kPageInChat, kActivityInChat};
    WriteNodeInfoBytes(s, n, kStatus, mark);
    info.NodeFlags = ReadBoardFlags(s, n);
}

void RestoreNodeInfo(Session& s) {
    const NodeInfoState& info = s.nodeInfo;
    if (!info.NodeInfoAvailable) return;
    const int n = s.drop.NodeNumber;
    const std::array<uint8_t, 3> saved{info.SavedBoardStatus, info.SavedPageState,
                                       info.SavedBoardActivity};
    WriteNodeInfoBytes(s, n, kStatus, saved);
}

}  // namespace mx
