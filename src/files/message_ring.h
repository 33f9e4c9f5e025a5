#pragma once
// MURMURIX.MSG: the ring of 128-byte messages through which nodes talk.  Record 1 is the
// header (MsgHead, int32 LE at offset 0: the record the next message goes to); messages use
// records 2 .. MaxMsg-1 and the write position wraps to 2 on reaching MaxMsg.
//   off len field          off len field
//     0   2 (0)             90  16 SenderHandle
//     2   4 (0)            106   1 SenderGender
//     6  80 Text           107   2 TargetNode (int16 LE)
//    86   2 SenderNode     109   2 TargetRoom (int16 LE)
//    88   2 SenderRoom     111   4 SentAt (uint32 LE)
//                          115  13 (zero)
// SentAt is the time of sending in seconds since 1970 UTC, 0 where the writer did not say:
// nodes of older versions wrote zero there, and readers of those versions never read it.
// Bytes 2-5 would not do: appending sets them to zero.
// The header stays locked from the read of MsgHead to its rewrite, so two nodes never take
// the same slot and no reader sees the new head before the slot holds the message.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/records.h"

namespace mx {

struct Session;

using MessageBytes = std::array<uint8_t, 128>;
MessageBytes Encode(const MessageRecord& r);
MessageRecord DecodeMessage(const MessageBytes& b);

/// Builds the message in s.MsgBuffer, stamped with the time of sending, and appends it.
void SendMessage(Session& s, std::string_view text, int16_t targetNode, int16_t targetRoom);
/// Writes a complete record into the next slot and moves the head past it; a record whose
/// SentAt is 0 gets the time now, so every writer's records carry their time.
void AppendMessage(Session& s, const MessageRecord& rec);
int32_t MessagePending(Session& s);
void ReadNextMessage(Session& s, MessageRecord& rec);
/// MsgHead as the header holds it now.
int32_t ReadMsgHead(Session& s);
/// What this node has already passed in the ring, looked back on: the records before
/// CurrMsg, newest first, for which `wanted` says true, until `count` are found, a record
/// was never written, or the oldest record the ring still holds was passed.  Read in one
/// pass, many records a read and without locks, as every reader reads; the record the next
/// append takes is not read, and the head is read again after the pass so that records a
/// writer replaced meanwhile are dropped.  The result is oldest first.
std::vector<MessageRecord> ReadRecentMessages(
    Session& s, int count, const std::function<bool(const MessageRecord&)>& wanted);
void InitMessageFile(Session& s);

}  // namespace mx
