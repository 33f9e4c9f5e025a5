/*
 * Writes and reads the 16-byte marks: MarkAddressed fills the first half for an addressed message
 * and the second for an order only, and ReadAddressedMark returns both halves of this node's mark,
 * with serials that SerialWithin can place in a range.
 */
#include "files/addressed_mark.h"

#include <array>

#include "files/board.h"
#include "files/codec.h"
#include "files/control_message.h"
#include "files/node_table.h"
#include "files/shared_access.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr uint8_t kOrderDrop = 1, kOrderRemove = 2;

uint8_t orderOf(const MessageRecord& rec) {
    const std::optional<ControlMessage> c = ParseControl(Trim(rec.Text));
    if (!c) return 0;
    if (c->type == Control::DropUser) return kOrderDrop;
    if (c->type == Control::RemoveUser) return kOrderRemove;
    return 0;
}

}  // namespace

void MarkAddressed(Board& b, const MessageRecord& rec) {
    SharedFile& f = b.files.liveness;
    if (!f.IsOpen() || rec.Serial == 0 || !ValidNode(b, rec.TargetNode)) return;
    const int64_t at = AddressedMarkOffset(rec.TargetNode);
    std::array<uint8_t, 8> part{};
    putU32(part, 0, rec.Serial);
    putI16(part, 4, rec.SenderNode);
    WriteShared(b, f, at, part);
    // The second half repeats the serial and sender and adds the order at its byte 6, read back as
    // byte 14. An ordinary message leaves an earlier order standing.
    if (const uint8_t order = orderOf(rec)) {
        part[6] = order;
        WriteShared(b, f, at + 8, part);
    }
}

std::optional<AddressedMark> ReadAddressedMark(Board& b) {
    const SharedFile& f = b.files.liveness;
    if (!f.IsOpen() || !ValidNode(b, b.Node)) return std::nullopt;
    std::array<uint8_t, 16> bytes{};
    ReadShared(b, f, AddressedMarkOffset(b.Node), bytes);
    AddressedMark m;
    m.Serial = getU32(bytes, 0);
    m.Sender = getI16(bytes, 4);
    m.OrderSerial = getU32(bytes, 8);
    m.OrderSender = getI16(bytes, 12);
    m.Order = bytes[14];
    return m;
}

bool SerialWithin(uint32_t serial, uint32_t after, uint32_t upTo) {
    if (serial == 0) return false;
    // Unsigned subtraction carries across the wrap: after 4294967294 and upTo 3 give span 5, and
    // serial 1 gives into 3, which is inside.
    const uint32_t span = upTo - after;
    const uint32_t into = serial - after;
    return into >= 1 && into <= span;
}

}  // namespace mx
