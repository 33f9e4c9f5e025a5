#pragma once
// NODEINFO.DAT, the board's own per-node status file.  The program never creates it and
// touches only these fields of board node n, at 1-based position n*238 + k:
//    k len field
//   12   1 Status        (3: a caller is on that board node)
//   13   1 PageState     (3 while this program runs there; 2 requests a page)
//   14   1 Activity      (6 while this program runs there)
//   16  26 CallerName    (length byte 0-25, then the characters)
//  141   2 PagedBy       (the pager's node number as hexadecimal digits)
//  143   4 Flags         (int32 LE; bit 4: read the local keyboard)
// Every access names board node n within 1..Cfg.MaxNodes and a field the file holds: other
// node numbers, fields past the file's end, and any access while NodeInfoAvailable is 0 read
// as zero bytes and write nothing (the board's file is never grown).  Only this unit knows
// where a field lies.
#include <cstdint>
#include <string>
#include <string_view>

#include "ground/records.h"

namespace mx {

struct Board;

/// The one-byte fields of a board node.
enum class BoardField : uint8_t { Status, PageState, Activity };

/// Status: a caller is on the board node.
inline constexpr uint8_t kBoardUserOnLine = 3;
/// PageState written to ask the board to page its caller.
inline constexpr uint8_t kPageRequested = 2;
/// Flags bit 4: the board wants the door to read the local keyboard.
inline constexpr uint32_t kLocalKeyboardFlag = 1u << 4;

/// The three one-byte fields together, read or written in one operation.
struct BoardMarks {
    uint8_t Status = 0, PageState = 0, Activity = 0;
};

uint8_t ReadBoardByte(Board& b, int n, BoardField field);
void WriteBoardByte(Board& b, int n, BoardField field, uint8_t value);
BoardMarks ReadBoardMarks(Board& b, int n);
void WriteBoardMarks(Board& b, int n, const BoardMarks& marks);
/// True when board node n carries this program's marks (PageState 3, Activity 6): a copy of
/// it runs there, or ran there and did not put the board's bytes back.
bool BoardMarkedInChat(Board& b, int n);
/// The caller's name on board node n (length byte cut to 25).
std::string BoardCallerName(Board& b, int n);
/// True when the file holds board node n's fields as far as the caller's name.
bool BoardCallerNamePresent(Board& b, int n);
/// PagedBy: up to two hexadecimal digits, zero bytes after them; empty clears it.
void WritePagedBy(Board& b, int n, std::string_view digits);
uint32_t ReadBoardFlags(Board& b, int n);
void WriteBoardFlags(Board& b, int n, uint32_t flags);

/// The sysop's signal to board node n: its page request and an activity of 1.
void SignalBoardNode(Board& b, int n);

/// This node's marks: its three bytes saved (b.nodeInfo), then PageState 3 and Activity 6
/// written, and its Flags read.
void MarkInChat(Board& b);
/// Writes this node's saved bytes back.
void RestoreNodeInfo(Board& b);

}  // namespace mx
