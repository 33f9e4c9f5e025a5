#include "files/message_ring.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "files/codec.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/session.h"
#include "platform/platform.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 128;
constexpr int32_t kFirstSlot = 2;

int64_t recordOffset(int32_t k) { return (static_cast<int64_t>(k) - 1) * kRecordSize; }

// The slot a position names: the ring wraps to record 2 on reaching MaxMsg.  A position
// below the first slot (a header another program damaged) also starts over at 2.
int32_t slotOf(const Session& s, int32_t position) {
    return (position >= s.Cfg.MaxMsg || position < kFirstSlot) ? kFirstSlot : position;
}

int32_t rawHead(Session& s) {
    std::array<uint8_t, 4> b{};
    ReadShared(s, s.files.messages, 0, b);
    return getI32(b, 0);
}

void putHead(Session& s, int32_t head) {
    std::array<uint8_t, 4> b{};
    putI32(b, 0, head);
    WriteShared(s, s.files.messages, 0, b);
}

// Seconds since 1970 as the record holds them; a clock outside what 32 bits hold says 0, not
// a time that is wrong.
uint32_t timeOfSending(Session& s) {
    const int64_t now = s.platform.clock().UnixSeconds();
    return (now > 0 && now <= static_cast<int64_t>(UINT32_MAX)) ? static_cast<uint32_t>(now) : 0;
}

}  // namespace

MessageBytes Encode(const MessageRecord& r) {
    MessageBytes b{};
    putFixed(b, 6, 80, r.Text);
    putI16(b, 86, r.SenderNode);
    putI16(b, 88, r.SenderRoom);
    putFixed(b, 90, 16, r.SenderHandle);
    b[106] = static_cast<uint8_t>(r.SenderGender);
    putI16(b, 107, r.TargetNode);
    putI16(b, 109, r.TargetRoom);
    putU32(b, 111, r.SentAt);
    return b;
}

MessageRecord DecodeMessage(const MessageBytes& b) {
    MessageRecord r;
    r.Text = getText(b, 6, 80);
    r.SenderNode = getI16(b, 86);
    r.SenderRoom = getI16(b, 88);
    r.SenderHandle = getText(b, 90, 16);
    r.SenderGender = static_cast<char>(b[106]);
    r.TargetNode = getI16(b, 107);
    r.TargetRoom = getI16(b, 109);
    r.SentAt = getU32(b, 111);
    return r;
}

void SendMessage(Session& s, std::string_view text, int16_t targetNode, int16_t targetRoom) {
    MessageRecord& m = s.MsgBuffer;
    m.Text = PadTo(text, 80);
    m.SenderNode = s.drop.NodeNumber;
    m.SenderRoom = s.MyNode.Room;
    m.SenderHandle = PadTo(Trim(s.MyUser.Handle), 16);
    m.SenderGender = s.MyUser.Gender;
    m.TargetNode = targetNode;
    m.TargetRoom = targetRoom;
    // The buffer may still hold the time of a message received into it.
    m.SentAt = timeOfSending(s);
    AppendMessage(s, m);
}

void AppendMessage(Session& s, const MessageRecord& rec) {
    SharedFile& f = s.files.messages;
    LockedRange header(s, f, 0, kRecordSize);
    const int32_t slot = slotOf(s, rawHead(s));
    MessageBytes b = Encode(rec);  // its leading six bytes are zero
    if (rec.SentAt == 0) putU32(b, 111, timeOfSending(s));
    {
        LockedRange first(s, f, recordOffset(slot), 1);
        WriteShared(s, f, recordOffset(slot), b);
        first.Release();
    }
    putHead(s, slot + 1);
    header.Release();
}

int32_t ReadMsgHead(Session& s) {
    const int32_t head = rawHead(s);
    // A head outside the ring (a damaged header) reads as the end of the ring: readers stop
    // there, and the next append, which goes to record 2, writes a sound head again.
    const int32_t end = std::max<int32_t>(s.Cfg.MaxMsg, kFirstSlot);
    return (head < kFirstSlot || head > end) ? end : head;
}

int32_t MessagePending(Session& s) {
    const int32_t head = ReadMsgHead(s);
    return head != s.CurrMsg ? head : 0;
}

void ReadNextMessage(Session& s, MessageRecord& rec) {
    if (ReadMsgHead(s) == s.CurrMsg) return;
    s.CurrMsg = slotOf(s, s.CurrMsg);
    MessageBytes b{};
    ReadShared(s, s.files.messages, recordOffset(s.CurrMsg), b);
    rec = DecodeMessage(b);
    s.CurrMsg = s.CurrMsg + 1;
}

void InitMessageFile(Session& s) {
    SharedFile& f = s.files.messages;
    LockedRange lock(s, f, 0, 0);
    // The second of two nodes that found the file empty finds it initialised and keeps
    // whatever the first has written since.
    if (SharedLength(s, f) == 0) {
        // Every record zero, written a few hundred records at a time.
        constexpr int32_t kRecordsPerWrite = 256;
        const std::vector<uint8_t> zeros(static_cast<size_t>(kRecordsPerWrite * kRecordSize), 0);
        for (int32_t k = 1; k <= s.Cfg.MaxMsg; k += kRecordsPerWrite) {
            const int32_t count = std::min(kRecordsPerWrite, s.Cfg.MaxMsg - k + 1);
            WriteShared(
                s, f, recordOffset(k),
                std::span<const uint8_t>(zeros.data(), static_cast<size_t>(count * kRecordSize)));
        }
        putHead(s, kFirstSlot);
    }
    lock.Release();
}

}  // namespace mx
