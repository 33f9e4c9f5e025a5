/*
 * Reads and writes single fields of the board's per-node status file, and keeps this node's marks
 * there for the length of a visit. The public functions map a field to its position and pass
 * through readField or writeField, which both ask fieldPresent first, so a field that is not
 * wholly in the file reads as zero and is not written. MarkInChat saves the board's three bytes in
 * b.nodeInfo before overwriting them, and RestoreNodeInfo writes them back, so it must come after
 * MarkInChat.
 */
#include "files/node_info.h"

#include <algorithm>
#include <array>
#include <span>

#include "files/board.h"
#include "files/codec.h"
#include "files/shared_access.h"

namespace mx {
namespace {

// Where each field of board node n lies: k, counted from the record's position n*238.
constexpr int kStatusAt = 12, kPageAt = 13, kActivityAt = 14, kCallerNameAt = 16;
constexpr int kPagedByAt = 141, kFlagsAt = 143;
constexpr size_t kCallerNameWidth = 26, kPagedByWidth = 2;
constexpr int64_t kRecordSize = 238;
constexpr uint8_t kPageInChat = 3, kActivityInChat = 6;

// k counts from 1 and file offsets from 0, hence the - 1: Status of node 1 is at 238 + 12 - 1 =
// 249.
int64_t offsetOf(int n, int k) { return static_cast<int64_t>(n) * kRecordSize + k - 1; }

int positionOf(BoardField field) {
    switch (field) {
        case BoardField::Status:
            return kStatusAt;
        case BoardField::PageState:
            return kPageAt;
        case BoardField::Activity:
            break;
    }
    return kActivityAt;
}

// The field lies inside the file: only bytes the board's file already has are read or
// written, so a file that describes fewer nodes is never grown or padded by this program.
bool fieldPresent(Board& b, int n, int k, size_t width) {
    if (!b.nodeInfo.NodeInfoAvailable || !b.files.nodeInfo.IsOpen()) return false;
    if (n < 1 || n > b.Cfg.MaxNodes || width == 0) return false;
    // The end of the field is compared, not its start: the Flags of node 1 start at offset 380 and
    // need a file of at least 384 bytes. A field that is cut off counts as absent.
    return offsetOf(n, k) + static_cast<int64_t>(width) <= SharedLength(b, b.files.nodeInfo);
}

void readField(Board& b, int n, int k, std::span<uint8_t> bytes) {
    // Zeroed before the test, so a caller gets zeros and not old buffer contents when the field is
    // absent.
    std::fill(bytes.begin(), bytes.end(), 0);
    if (!fieldPresent(b, n, k, bytes.size())) return;
    ReadShared(b, b.files.nodeInfo, offsetOf(n, k), bytes);
}

void writeField(Board& b, int n, int k, std::span<const uint8_t> bytes) {
    if (!fieldPresent(b, n, k, bytes.size())) return;
    WriteShared(b, b.files.nodeInfo, offsetOf(n, k), bytes);
}

}  // namespace

uint8_t ReadBoardByte(Board& b, int n, BoardField field) {
    std::array<uint8_t, 1> bytes{};
    readField(b, n, positionOf(field), bytes);
    return bytes[0];
}

void WriteBoardByte(Board& b, int n, BoardField field, uint8_t value) {
    const std::array<uint8_t, 1> bytes{value};
    writeField(b, n, positionOf(field), bytes);
}

BoardMarks ReadBoardMarks(Board& b, int n) {
    // Status, PageState and Activity lie side by side at 12, 13 and 14, so one read from kStatusAt
    // covers them in that order.
    std::array<uint8_t, 3> bytes{};
    readField(b, n, kStatusAt, bytes);
    return {bytes[0], bytes[1], bytes[2]};
}

void WriteBoardMarks(Board& b, int n, const BoardMarks& marks) {
    const std::array<uint8_t, 3> bytes{marks.Status, marks.PageState, marks.Activity};
    writeField(b, n, kStatusAt, bytes);
}

bool BoardMarkedInChat(Board& b, int n) {
    std::array<uint8_t, 2> bytes{};
    readField(b, n, kPageAt, bytes);
    return bytes[0] == kPageInChat && bytes[1] == kActivityInChat;
}

std::string BoardCallerName(Board& b, int n) {
    std::array<uint8_t, kCallerNameWidth> bytes{};
    readField(b, n, kCallerNameAt, bytes);
    // The length byte comes from the file and may be up to 255; it is capped at the 25 characters
    // that follow it in the buffer.
    const size_t length = std::min<size_t>(bytes[0], kCallerNameWidth - 1);
    return std::string(reinterpret_cast<const char*>(bytes.data() + 1), length);
}

bool BoardCallerNamePresent(Board& b, int n) {
    return fieldPresent(b, n, kCallerNameAt, kCallerNameWidth);
}

void WritePagedBy(Board& b, int n, std::string_view digits) {
    // The zero fill also erases an older second digit: "A" is written as "A" and a zero byte.
    std::array<uint8_t, kPagedByWidth> bytes{};
    std::copy_n(digits.begin(), std::min(digits.size(), bytes.size()), bytes.begin());
    writeField(b, n, kPagedByAt, bytes);
}

uint32_t ReadBoardFlags(Board& b, int n) {
    std::array<uint8_t, 4> bytes{};
    readField(b, n, kFlagsAt, bytes);
    return getU32(bytes, 0);
}

void WriteBoardFlags(Board& b, int n, uint32_t flags) {
    std::array<uint8_t, 4> bytes{};
    putU32(bytes, 0, flags);
    writeField(b, n, kFlagsAt, bytes);
}

void SignalBoardNode(Board& b, int n) {
    WriteBoardByte(b, n, BoardField::PageState, kPageRequested);
    WriteBoardByte(b, n, BoardField::Activity, 1);
}

void MarkInChat(Board& b) {
    NodeInfoState& info = b.nodeInfo;
    if (!info.NodeInfoAvailable) return;
    const BoardMarks found = ReadBoardMarks(b, b.Node);
    info.SavedBoardStatus = found.Status;
    // 3 is this program's own mark, left by a run that did not end cleanly.
    info.SavedPageState = found.PageState == kPageInChat ? 0 : found.PageState;
    info.SavedBoardActivity = found.Activity;
    // Status is written back as found; only the other two bytes carry this program's mark.
    WriteBoardMarks(b, b.Node, {found.Status, kPageInChat, kActivityInChat});
    info.NodeFlags = ReadBoardFlags(b, b.Node);
}

void RestoreNodeInfo(Board& b) {
    const NodeInfoState& info = b.nodeInfo;
    if (!info.NodeInfoAvailable) return;
    WriteBoardMarks(b, b.Node,
                    {info.SavedBoardStatus, info.SavedPageState, info.SavedBoardActivity});
}

}  // namespace mx
