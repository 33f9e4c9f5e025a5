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
//                          115   4 Serial (uint32 LE)
//                          119   9 (zero)
// SentAt is the time of sending in seconds since 1970 UTC, 0 where the writer did not say:
// nodes of older versions wrote zero there, and readers of those versions never read it.
// Bytes 2-5 would not do: appending sets them to zero.
// The header's bytes 4-7 count the appends (uint32 LE, 0 never used: it wraps to 1), and
// each record carries its count as Serial; a reader that finds a Serial more than one past
// the last it read, or the count moved while the head stands where it reads, knows the ring
// overtook it and by how many records.  A writer of an older version leaves both alone:
// its records have Serial 0 and are not counted.
// The header stays locked from the read of MsgHead to its rewrite, so two nodes never take
// the same slot and no reader sees the new head before the slot holds the message.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ground/records.h"

namespace mx {

struct Board;

using MessageBytes = std::array<uint8_t, 128>;
MessageBytes Encode(const MessageRecord& r);
MessageRecord DecodeMessage(const MessageBytes& b);

/// Who a message is from, as its record names the sender.
struct Speaker {
    int16_t Node = 0;
    int16_t Room = 0;
    std::string Handle;  // trimmed; the record pads it
    char Gender = ' ';
};

/// The record of a message from `from`: its text and the sender's handle padded to their
/// fields, not stamped yet (SentAt 0; AppendMessage stamps it).
MessageRecord MakeMessage(const Speaker& from, std::string_view text, int16_t targetNode,
                          int16_t targetRoom);
/// MakeMessage, then AppendMessage: the message goes out stamped with the time of sending.
void SendMessage(Board& b, const Speaker& from, std::string_view text, int16_t targetNode,
                 int16_t targetRoom);
/// Writes a complete record into the next slot and moves the head past it; a record whose
/// SentAt is 0 gets the time now, so every writer's records carry their time.
void AppendMessage(Board& b, const MessageRecord& rec);
/// MsgHead as the header holds it now.
int32_t ReadMsgHead(Board& b);
void InitMessageFile(Board& b);
/// Throws RunError{75}, naming both sizes, when the ring file does not hold exactly the
/// Cfg.MaxMsg records line 3 of the configuration gives: it was made by an installation with
/// another ring size that shares the RAM directory, or before line 3 was changed.  A ring
/// read by the wrong size loses lines without a word.
void CheckRingLength(Board& b);

/// One program's place in the ring (CurrMsg): the record it reads next.  A reader reads
/// every record in order, as far as the head; it never writes.
class RingReader {
public:
    explicit RingReader(Board& b) : board_(b) {}
    RingReader(const RingReader&) = delete;
    RingReader& operator=(const RingReader&) = delete;

    /// The head when a message waits for this reader, 0 when it has read everything.  A ring
    /// that went round a whole number of times since is found here (see TakeMissed).
    int32_t MessagePending();
    /// The next message, or nothing when none waits.
    std::optional<MessageRecord> ReadNextMessage();
    /// True while messages are known to wait: a head found ahead of the reader is kept, so
    /// that a backlog is read without reading the head again for each record.
    bool Behind() const { return knownHead_ >= 0; }
    /// Passes over everything written so far: the reader goes on from the head.
    void SkipToHead();
    /// Puts the reader at a position of the ring (a test, or a reader looking again).
    void MoveTo(int32_t position) {
        currMsg_ = position;
        knownHead_ = -1;
    }
    int32_t CurrMsg() const { return currMsg_; }

    /// Records the ring overtook this reader by: appended after the last it read and
    /// written over before it came to them.  Serials (after, upTo] were missed, `count` of
    /// them; count 0 when none were.
    struct Missed {
        uint32_t after = 0;
        uint32_t upTo = 0;
        int64_t count = 0;
    };
    /// What was missed since the last call, and forgets it.
    Missed TakeMissed();

    /// What this reader has already passed in the ring, looked back on: the records before
    /// CurrMsg, newest first, for which `wanted` says true, until `count` are found, a record
    /// was never written, or the oldest record the ring still holds was passed.  Read in one
    /// pass, many records a read and without locks, as every reader reads; the record the
    /// next append takes is not read, and the head is read again after the pass so that
    /// records a writer replaced meanwhile are dropped.  The result is oldest first.
    std::vector<MessageRecord> ReadRecentMessages(
        int count, const std::function<bool(const MessageRecord&)>& wanted);

private:
    Board& board_;
    int32_t currMsg_ = 0;
    int32_t knownHead_ = -1;   // a MsgHead found ahead of CurrMsg; -1: to be read
    uint32_t lastSerial_ = 0;  // the append count this reader has read up to; 0: not known
    Missed missed_;

    void noteSerial(uint32_t serial);
};

}  // namespace mx
