#pragma once
// MURMURIX.NST in the RAM directory: what only a caller's node knows of its visit, for the
// web view (how long the caller has been on and idle, the connection and its character set,
// the time left).  Record n belongs to node n; only that node writes it, at entry and when
// something in it changes (the time of the last key at most every kIdleStepSeconds), always
// where the node is about to wait and never between a caller's Enter and the line's append.
// Nodes never watch this file, so its writes wake nobody but the web view.
//   off len field                    off len field
//     0   1 Busy                      18   1 Connection (StatusConnection)
//     1   1 State (1: in the chat)    19   1 Charset (0 CP437, 1 UTF-8)
//     2   4 EnteredAt (uint32 LE)     20  25 RealName
//     6   4 LastKeyAt (uint32 LE)     45  19 (zero)
//    10   4 TimeEndsAt (uint32 LE)
//    14   4 Updated (uint32 LE)
// The times are seconds since 1970 UTC: the caller's entry into the chat, the last key the
// caller typed, the end of the caller's time allowance, the record's writing.  The real
// name pairs a record with the visit it describes: a record whose name is not the node
// record's belongs to an earlier caller of that node and says nothing.  A writer marks the
// record busy and writes it whole, as the node table's writers do; readers take no locks.
#include <array>
#include <cstdint>
#include <string>

namespace mx {

struct Board;

enum class StatusConnection : uint8_t {
    Unknown = 0,
    Local = 1,   // the local console, no port
    Stdio = 2,   // standard input and output (a board's pseudo-terminal)
    Telnet = 3,  // an inherited telnet socket
    Serial = 4,  // a serial device
};

/// How much later than the key the time of the last key may be written.
inline constexpr uint32_t kIdleStepSeconds = 5;

struct NodeStatus {
    bool InChat = false;
    uint32_t EnteredAt = 0;
    uint32_t LastKeyAt = 0;
    uint32_t TimeEndsAt = 0;
    uint32_t Updated = 0;
    StatusConnection Connection = StatusConnection::Unknown;
    bool Utf8 = false;
    std::string RealName;  // 25, padded as the node record's

    /// The same visit described the same way, apart from the time of writing and a last key
    /// less than kIdleStepSeconds later, and an end of time within a second (the tick
    /// clock's rounding): nothing worth a write.
    bool SameAs(const NodeStatus& o) const;
};

using NodeStatusBytes = std::array<uint8_t, 64>;
NodeStatusBytes Encode(const NodeStatus& r);
NodeStatus DecodeNodeStatus(const NodeStatusBytes& b);

/// Opens MURMURIX.NST (made when missing); without a RAM directory that can hold it the file
/// stays closed, nothing is written and every record reads as no status.
void OpenNodeStatus(Board& b);
/// Record n; no status when the file is not open, n is not a node or it was never written.
NodeStatus ReadNodeStatus(Board& b, int n);
/// Writes record n (the writing node's own).
void WriteNodeStatus(Board& b, int n, const NodeStatus& status);

}  // namespace mx
