#pragma once
// Marks of the messages addressed to a node, in MURMURIX.LIV after the liveness records, so
// that a node the ring overtook still learns that something was addressed to it among what
// it missed, and still carries out a sysop's order (DROP, REMOVE) that went by unread.
//
// Node n's mark at byte 2048 + (n-1)*16:
//   off len field
//     0   4 Serial of the latest message addressed to node n (uint32 LE)
//     4   2 its sender node (int16 LE)
//     6   2 (0)
//     8   4 Serial of the latest order to node n (DROP USER or REMOVE USER)
//    12   2 its sender node
//    14   1 the order: 1 DROP USER, 2 REMOVE USER
//    15   1 (0)
// The writer of the message writes the mark while it holds the ring's header lock, so marks
// change in the order of the serials.  Each part is one write of its own, so no writer reads
// a mark to change it.  Nothing here is locked: the liveness records' locks lie before 2048.
#include <cstdint>
#include <optional>

#include "ground/records.h"

namespace mx {

struct Board;

/// Where node n's mark starts.
inline int64_t AddressedMarkOffset(int n) { return 2048 + (static_cast<int64_t>(n) - 1) * 16; }

/// Notes in its target's mark that `rec` (appended with rec.Serial) is addressed to that
/// node.  Nothing for a message to no node, or where MURMURIX.LIV is not open.
void MarkAddressed(Board& b, const MessageRecord& rec);

struct AddressedMark {
    uint32_t Serial = 0;  // 0: none
    int16_t Sender = 0;
    uint32_t OrderSerial = 0;  // 0: none
    int16_t OrderSender = 0;
    uint8_t Order = 0;  // 1 DROP USER, 2 REMOVE USER
};

/// This node's own mark; nothing where MURMURIX.LIV is not open.
std::optional<AddressedMark> ReadAddressedMark(Board& b);

/// True when `serial` lies in (after, upTo] of serials that wrap.
bool SerialWithin(uint32_t serial, uint32_t after, uint32_t upTo);

}  // namespace mx
