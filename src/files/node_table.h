#pragma once
// MURMURIX.DTA: who is on which node.  Record n at byte (n-1)*64:
//   off len field         off len field
//     0   1 Busy            28  16 Handle
//     1   1 Active          44   1 Gender
//     2   1 Configuring     45   2 Room (int16 LE)
//     3  25 RealName        47  17 Spare
// A writer marks the record busy, then writes it whole (its own Busy 0 releases it); readers
// wait out a busy record for up to 18 ticks and take no locks.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/records.h"

namespace mx {

struct Board;

using NodeBytes = std::array<uint8_t, 64>;
NodeBytes Encode(const NodeRecord& r);
NodeRecord DecodeNode(const NodeBytes& b);

/// The highest node number any installation can have: node numbers index 256-entry tables.
inline constexpr int kMaxNodeNumber = 255;

/// True when n is a node number of this installation (1..Cfg.MaxNodes, at most 255).
bool ValidNode(const Board& b, int n);

/// Record n, a busy one waited out; a number outside the table reads as a free record.
NodeRecord ReadNode(Board& b, int n);
/// Record n as it is, busy or not: a busy byte a writer that is gone left must not make
/// the reader wait.
NodeRecord ReadNodeAsIs(Board& b, int n);
/// Every record of the table as it is, in one read (record n at index n-1).
std::vector<NodeRecord> ReadNodeTable(Board& b);
void WriteNode(Board& b, int n, const NodeRecord& rec);
void ClearNode(Board& b, int n);
std::string NodeGender(Board& b, int n);
std::string NodeHandle(Board& b, int n);
int16_t FindNode(Board& b, std::string_view realName, std::string_view handle);
int16_t FindNodeByHandle(Board& b, std::string_view text);
void InitNodeTable(Board& b);

/// The chat-network link's node records carry this in their Spare field; a caller's never do.
inline constexpr std::string_view kLinkNodeMark = "MXLINK";
/// The web view's node record carries this in its Spare field, and no name.
inline constexpr std::string_view kWebNodeMark = "MXWEB";
/// True for the record of a node the chat-network link holds.
bool IsLinkNode(const NodeRecord& r);
/// The first active node that is a link; -1 when MAIN is linked to no chat network.
int16_t FindLinkNode(Board& b);

}  // namespace mx
