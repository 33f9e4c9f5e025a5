#include "files/message_ring.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "files/addressed_mark.h"
#include "files/board.h"
#include "files/chat_line.h"
#include "files/codec.h"
#include "files/doorbells.h"
#include "files/shared_access.h"
#include "ground/errors.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 128;
constexpr int32_t kFirstSlot = 2;

int64_t recordOffset(int32_t k) { return (static_cast<int64_t>(k) - 1) * kRecordSize; }

// The slot a position names: the ring wraps to record 2 on reaching MaxMsg.  A position
// below the first slot (a header another program damaged) also starts over at 2.
int32_t slotOf(const Board& b, int32_t position) {
    return (position >= b.Cfg.MaxMsg || position < kFirstSlot) ? kFirstSlot : position;
}

// The ring is read through its mapping where it is mapped (files on this machine): no system
// call for the head nor for a record.
size_t readRing(Board& b, int64_t offset, std::span<uint8_t> buffer) {
    return Retry(b, [&] { return b.files.messages.ReadInPlace(offset, buffer); });
}

// The header's head and its count of appends, read (and written) in one piece.
struct Header {
    int32_t head = 0;
    uint32_t count = 0;
};

Header readHeader(Board& b) {
    std::array<uint8_t, 8> bytes{};
    readRing(b, 0, bytes);
    return {getI32(bytes, 0), getU32(bytes, 4)};
}

int32_t rawHead(Board& b) { return readHeader(b).head; }

// The header as a reader on another machine must read it: on a network share a client sees
// another client's writes only after taking a lock (lock-based cache coherence), so the read
// is made under a shared lock on the header.  A writer holding the header just now is not
// waited for: the read goes without the lock, and the next look sees what it wrote.  Locally
// the watch sees every change and a read always sees it; no lock is taken.
Header readHeaderCoherently(Board& b) {
    SharedFile& f = b.files.messages;
    if (b.Cfg.FileLocking != 1 || b.platform.watchSeesAllChanges()) return readHeader(b);
    bool locked = false;
    try {
        locked = f.TryLockShared(0, kRecordSize);
    } catch (const RunError&) {
        // A file system that refuses locks: a plain read is all there is.
    }
    const Header h = readHeader(b);
    if (locked) f.Unlock(0, kRecordSize);
    return h;
}

void putHeader(Board& b, const Header& h) {
    std::array<uint8_t, 8> bytes{};
    putI32(bytes, 0, h.head);
    putU32(bytes, 4, h.count);
    WriteShared(b, b.files.messages, 0, bytes);
}

void putHead(Board& b, int32_t head) {
    std::array<uint8_t, 4> bytes{};
    putI32(bytes, 0, head);
    WriteShared(b, b.files.messages, 0, bytes);
}

// A head outside the ring (a damaged header) reads as the end of the ring: readers stop
// there, and the next append, which goes to record 2, writes a sound head again.
int32_t soundHead(const Board& b, int32_t head) {
    const int32_t end = std::max<int32_t>(b.Cfg.MaxMsg, kFirstSlot);
    return (head < kFirstSlot || head > end) ? end : head;
}

// The serial after `count`: 0 means "not known", so the count goes from its top to 1.
uint32_t nextSerial(uint32_t count) { return count == UINT32_MAX ? 1 : count + 1; }

// How far `later` is past `earlier`, as serials that wrap; 0 for one that is not later.
int64_t serialsAfter(uint32_t earlier, uint32_t later) {
    const uint32_t d = later - earlier;
    return d < 0x80000000u ? static_cast<int64_t>(d) : 0;
}

// The slots whose record rings everyone's bell, whatever it is: the first and the one half
// way round.  A reader no bell has woken for a while reads (and passes over) what it was not
// woken for then, so it is never more than about half a lap behind when the writers come
// round to its place (files/doorbells.h).
bool wakesEveryReader(const Board& b, int32_t slot) {
    return slot == kFirstSlot || slot == kFirstSlot + (b.Cfg.MaxMsg - kFirstSlot) / 2;
}

// Seconds since 1970 as the record holds them; a clock outside what 32 bits hold says 0, not
// a time that is wrong.
uint32_t timeOfSending(Board& b) {
    const int64_t now = b.clock().UnixSeconds();
    return (now > 0 && now <= static_cast<int64_t>(UINT32_MAX)) ? static_cast<uint32_t>(now) : 0;
}

}  // namespace

MessageBytes Encode(const MessageRecord& r) {
    MessageBytes b{};
    putFixed(b, 6, kMessageTextWidth, r.Text);
    putI16(b, 86, r.SenderNode);
    putI16(b, 88, r.SenderRoom);
    putFixed(b, 90, 16, r.SenderHandle);
    b[106] = static_cast<uint8_t>(r.SenderGender);
    putI16(b, 107, r.TargetNode);
    putI16(b, 109, r.TargetRoom);
    putU32(b, 111, r.SentAt);
    putU32(b, 115, r.Serial);
    return b;
}

MessageRecord DecodeMessage(const MessageBytes& b) {
    MessageRecord r;
    r.Text = getText(b, 6, kMessageTextWidth);
    r.SenderNode = getI16(b, 86);
    r.SenderRoom = getI16(b, 88);
    r.SenderHandle = getText(b, 90, 16);
    r.SenderGender = static_cast<char>(b[106]);
    r.TargetNode = getI16(b, 107);
    r.TargetRoom = getI16(b, 109);
    r.SentAt = getU32(b, 111);
    r.Serial = getU32(b, 115);
    return r;
}

MessageRecord MakeMessage(const Speaker& from, std::string_view text, int16_t targetNode,
                          int16_t targetRoom) {
    MessageRecord m;
    m.Text = PadTo(text, kMessageTextWidth);
    m.SenderNode = from.Node;
    m.SenderRoom = from.Room;
    m.SenderHandle = PadTo(Trim(from.Handle), 16);
    m.SenderGender = from.Gender;
    m.TargetNode = targetNode;
    m.TargetRoom = targetRoom;
    return m;
}

void SendMessage(Board& b, const Speaker& from, std::string_view text, int16_t targetNode,
                 int16_t targetRoom) {
    AppendMessage(b, MakeMessage(from, text, targetNode, targetRoom));
}

void AppendMessage(Board& b, const MessageRecord& rec) {
    SharedFile& f = b.files.messages;
    LockedRange header(b, f, 0, kRecordSize);
    const Header was = readHeader(b);
    const int32_t slot = slotOf(b, was.head);
    MessageRecord stamped = rec;
    if (stamped.SentAt == 0) stamped.SentAt = timeOfSending(b);
    stamped.Serial = nextSerial(was.count);
    const MessageBytes bytes = Encode(stamped);  // its leading six bytes are zero
    {
        LockedRange first(b, f, recordOffset(slot), 1);
        // The record goes in without waking anyone; the head, written next, wakes those that
        // watch the ring itself, and the bells, rung after it, the others: each once, when
        // the record is there to be read.
        Retry(b, [&] { f.WriteInPlace(recordOffset(slot), bytes); });
        first.Release();
    }
    putHeader(b, {slot + 1, stamped.Serial});
    // Under the header lock, so that the marks change in the order of the serials.
    MarkAddressed(b, stamped);
    header.Release();
    // Outside the lock: the next writer need not wait for the bells.
    Bells bells = BellsOf(stamped);
    bells.everyone = bells.everyone || wakesEveryReader(b, slot);
    b.files.bells.Ring(b, bells);
}

int32_t ReadMsgHead(Board& b) { return soundHead(b, rawHead(b)); }

int32_t RingReader::MessagePending() {
    const Header h = readHeaderCoherently(board_);
    const int32_t head = soundHead(board_, h.head);
    // The head back where this reader reads while appends were counted: the ring went round
    // a whole number of times, and everything in it is newer than what was read.
    if (head == currMsg_ && lastSerial_ != 0 && serialsAfter(lastSerial_, h.count) > 0) {
        noteSerial(nextSerial(h.count));
        lastSerial_ = h.count;
    }
    knownHead_ = head != currMsg_ ? head : -1;
    return head != currMsg_ ? head : 0;
}

void RingReader::noteSerial(uint32_t serial) {
    // A record of an older writer says nothing; the count goes on at the next that does.
    if (serial == 0) return;
    if (lastSerial_ != 0) {
        const int64_t after = serialsAfter(lastSerial_, serial);
        if (after == 0) return;  // not later than what was read: a reader looking again
        if (after > 1) {
            if (missed_.count == 0) missed_.after = lastSerial_;
            missed_.count += after - 1;
            missed_.upTo = serial - 1;
        }
    }
    lastSerial_ = serial;
}

RingReader::Missed RingReader::TakeMissed() {
    const Missed m = missed_;
    missed_ = Missed{};
    return m;
}

std::optional<MessageRecord> RingReader::ReadNextMessage() {
    // A head found ahead of the reader still is: every record up to it was complete before
    // that head was written, however long ago it was read.  It is kept while records remain
    // before it, so a backlog is read without reading the head again for each record.
    const int32_t head = knownHead_ >= 0 ? knownHead_ : ReadMsgHead(board_);
    knownHead_ = -1;
    if (head == currMsg_) return std::nullopt;
    currMsg_ = slotOf(board_, currMsg_);
    MessageBytes bytes{};
    readRing(board_, recordOffset(currMsg_), bytes);
    currMsg_ = currMsg_ + 1;
    if (head != currMsg_) knownHead_ = head;
    MessageRecord m = DecodeMessage(bytes);
    noteSerial(m.Serial);
    return m;
}

void RingReader::SkipToHead() {
    const Header h = readHeader(board_);
    MoveTo(soundHead(board_, h.head));
    lastSerial_ = h.count;
    missed_ = Missed{};
}

std::vector<MessageRecord> RingReader::ReadRecentMessages(
    int count, const std::function<bool(const MessageRecord&)>& wanted) {
    Board& b = board_;
    const int32_t ring = b.Cfg.MaxMsg - kFirstSlot;  // the slots 2 .. MaxMsg-1
    if (count <= 0 || ring < 2) return {};
    // Positions are counted from the slot the next append takes, the oldest record (or the
    // one being written right now): 0 there, ring - 1 for the newest.
    const int32_t oldest = slotOf(b, ReadMsgHead(b));
    auto age = [&](int32_t slot) { return (slot - oldest + ring) % ring; };
    auto slotAt = [&](int32_t position) {
        return kFirstSlot + (oldest - kFirstSlot + position) % ring;
    };

    // A node that has read everything has passed the whole ring but the oldest slot.
    const int32_t next = age(slotOf(b, currMsg_));
    int32_t position = (next == 0 ? ring : next) - 1;

    struct Kept {
        int32_t position;
        MessageRecord record;
    };
    std::vector<Kept> kept;
    constexpr int32_t kRecordsPerRead = 64;
    std::vector<uint8_t> chunk;
    while (position >= 1 && static_cast<int>(kept.size()) < count) {
        // Slots from this one down, as far as the start of the file, position 1 or a whole
        // read allow: one contiguous range of the file.
        const int32_t top = slotAt(position);
        const int32_t length = std::min({position, top - kFirstSlot + 1, kRecordsPerRead});
        chunk.assign(static_cast<size_t>(length * kRecordSize), 0);
        ReadShared(b, b.files.messages, recordOffset(top - length + 1), chunk);
        for (int32_t i = length - 1; i >= 0 && static_cast<int>(kept.size()) < count; --i) {
            MessageBytes bytes{};
            std::copy_n(chunk.begin() + i * kRecordSize, kRecordSize, bytes.begin());
            // Never written: the ring has not come round to here, nor to anything older.
            if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v == 0; })) {
                position = 0;
                break;
            }
            MessageRecord m = DecodeMessage(bytes);
            if (wanted(m)) kept.push_back({position, std::move(m)});
            --position;
        }
    }

    // Appends made during the pass took the oldest positions, up to the new head's.
    const int32_t replaced = age(slotOf(b, ReadMsgHead(b)));
    std::vector<MessageRecord> out;
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        if (it->position > replaced) out.push_back(std::move(it->record));
    return out;
}

void InitMessageFile(Board& b) {
    SharedFile& f = b.files.messages;
    LockedRange lock(b, f, 0, 0);
    // The second of two nodes that found the file empty finds it initialised and keeps
    // whatever the first has written since.
    if (SharedLength(b, f) == 0) {
        // Every record zero: the last one first, alone, so that the file has its whole
        // length from the first write on (a node that opens it meanwhile, without the lock
        // with line 13 OFF or between its open and this lock, and checks its length finds
        // the right one); then the others a few hundred records at a time.
        constexpr int32_t kRecordsPerWrite = 256;
        const std::vector<uint8_t> zeros(static_cast<size_t>(kRecordsPerWrite * kRecordSize), 0);
        const int32_t last = b.Cfg.MaxMsg;
        if (last >= 1)
            WriteShared(b, f, recordOffset(last),
                        std::span<const uint8_t>(zeros.data(), static_cast<size_t>(kRecordSize)));
        for (int32_t k = 1; k < last; k += kRecordsPerWrite) {
            const int32_t count = std::min(kRecordsPerWrite, last - k);
            WriteShared(
                b, f, recordOffset(k),
                std::span<const uint8_t>(zeros.data(), static_cast<size_t>(count * kRecordSize)));
        }
        putHead(b, kFirstSlot);
    }
    lock.Release();
}

void CheckRingLength(Board& b) {
    // A ring of fewer than 3 records has no slot to speak of; what it does is its own.
    if (b.Cfg.MaxMsg < 3) return;
    const SharedFile& f = b.files.messages;
    const int64_t length = SharedLength(b, f);
    const int64_t want = static_cast<int64_t>(b.Cfg.MaxMsg) * kRecordSize;
    if (length == want) return;
    const std::string held =
        length % kRecordSize == 0
            ? Dec(length / kRecordSize) + " records of 128 bytes"
            : Dec(length) + " bytes, which is no whole number of 128-byte records";
    throw RunError(
        kErrFileAccess,
        f.Path() + " holds " + held +
            ", but line 3 of MURMURIX.CFG (message records) "
            "says " +
            Dec(b.Cfg.MaxMsg) +
            ": an installation with another ring size "
            "shares this RAM directory, or line 3 was changed while the file stayed; give "
            "every installation on the directory the same line 3, or delete the RAM "
            "files while no node runs");
}

}  // namespace mx
