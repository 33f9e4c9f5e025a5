#pragma once
// NODEINFO.DAT, the board's own per-node status file.  The program never creates it and
// touches only these bytes of board node n, at 1-based position n*238 + k:
//    k len field
//   12   1 BoardStatus     (3: a caller is on that board node)
//   13   1 PageState       (3 while this program runs there; 2 requests a page)
//   14   1 BoardActivity   (6 while this program runs there)
//   16  26 BoardCallerName (length byte 0-25, then the characters)
//  141   2 PagedBy         (the pager's node number as hexadecimal digits)
//  143   4 BoardFlags      (int32 LE; bit 4: read the local keyboard)
// Every access names board node n within 1..Cfg.MaxNodes and a field the file holds: other
// node numbers, fields past the file's end, and any access while NodeInfoAvailable is 0 read
// as zero bytes and write nothing (the board's file is never grown).
#include <cstdint>
#include <span>
#include <string>

#include "ground/records.h"

namespace mx {

struct Session;

/// Byte offset (0-based) of field k of board node n.
inline int64_t NodeInfoOffset(int n, int k) { return static_cast<int64_t>(n) * 238 + k - 1; }

/// BoardFlags bit 4: the board wants the door to read the local keyboard.
inline constexpr uint32_t kLocalKeyboardFlag = 1u << 4;

void MarkInChat(Session& s);
void RestoreNodeInfo(Session& s);

uint8_t ReadNodeInfoByte(Session& s, int n, int k);
void WriteNodeInfoByte(Session& s, int n, int k, uint8_t value);
/// One read or write of bytes.size() bytes at field k of board node n.
void ReadNodeInfoBytes(Session& s, int n, int k, std::span<uint8_t> bytes);
void WriteNodeInfoBytes(Session& s, int n, int k, std::span<const uint8_t> bytes);
/// The caller's name on board node n (length byte cut to 25).
std::string BoardCallerName(Session& s, int n);
uint32_t ReadBoardFlags(Session& s, int n);
void WriteBoardFlags(Session& s, int n, uint32_t flags);

}  // namespace mx
