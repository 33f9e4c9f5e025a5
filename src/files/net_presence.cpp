/*
 * Converts one link's list of remote callers and IRC users to a fixed 4096-byte region and back,
 * and moves that region to and from the shared file by node number. A write runs from
 * WriteNetPresence through Encode into one busy record; a read fills a zeroed buffer and hands it
 * to DecodeNetPresence, which filters what it finds. A buffer left at zero has version 0, so a
 * closed file or an invalid node number decodes as an empty list. OpenNetPresence has to run
 * first, or writes do nothing.
 */
#include "files/net_presence.h"

#include <algorithm>

#include "files/board.h"
#include "files/codec.h"
#include "files/config.h"
#include "files/node_table.h"
#include "files/shared_access.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRegionSize = 4096;
// The parts must fit together: the topic ends at 64 + 128 = 192, where the entries start, and 81
// entries of 48 bytes end at 192 + 3888 = 4080, inside the 4096-byte region.
constexpr size_t kTopicAt = 64, kHeaderSize = 192, kEntrySize = 48;
constexpr uint8_t kVersion = 1;

int64_t regionOffset(int n) { return (static_cast<int64_t>(n) - 1) * kRegionSize; }

// What may be shown of a name another process wrote: no spaces, control bytes, "@" (a
// colour code's start) or the byte 128 (a control message's mark).
std::string shownName(std::string_view raw) {
    std::string name = Trim(raw);
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned value matters: where char is signed, bytes from 128 up would be negative
        // and all pass as "<= 32".
        if (u <= 32 || u == 127 || u == 128 || u == 255 || c == '@') c = '?';
    }
    return name;
}

std::string shownTag(std::string_view raw) {
    std::string tag;
    // Other characters are dropped, not replaced, so "A-1b" becomes "A1" and a tag can end up
    // empty.
    for (char c : Trim(raw))
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) tag += c;
    return tag;
}

}  // namespace

NetPresenceBytes Encode(const NetPresence& r) {
    NetPresenceBytes b{};
    const size_t count = std::min(r.Present.size(), kNetPresentMax);
    b[1] = kVersion;
    putU16(b, 2, static_cast<uint16_t>(count));
    // With 90 entries and Omitted already 5, 81 are stored and 5 + 9 = 14 is written; the sum is
    // capped at 65535 so that it cannot wrap to a small number.
    const size_t omitted = r.Omitted + (r.Present.size() - count);
    putU16(b, 4, static_cast<uint16_t>(std::min<size_t>(omitted, UINT16_MAX)));
    putU32(b, 6, r.Updated);
    putFixed(b, kTopicAt, kNetTopicWidth, r.Topic);
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + i * kEntrySize;
        const NetPresent& p = r.Present[i];
        b[at] = static_cast<uint8_t>(p.Kind);
        putFixed(b, at + 1, 8, p.Tag);
        putFixed(b, at + 9, kNetNameWidth, p.Name);
        putU32(b, at + 40, p.Since);
    }
    return b;
}

NetPresence DecodeNetPresence(const NetPresenceBytes& b) {
    NetPresence r;
    if (b[1] != kVersion) return r;
    // The count comes from the file, so it is capped before it is used to compute an offset; the
    // last entry read then ends at byte 4080.
    const size_t count = std::min<size_t>(getU16(b, 2), kNetPresentMax);
    r.Omitted = getU16(b, 4);
    r.Updated = getU32(b, 6);
    r.Topic = Trim(getText(b, kTopicAt, kNetTopicWidth));
    for (char& c : r.Topic) {
        const auto u = static_cast<unsigned char>(c);
        // Unlike in a name, a space (32) is kept here, as a topic is running text.
        if (u < 32 || u == 127 || u == 128 || u == 255 || c == '@') c = '?';
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + i * kEntrySize;
        NetPresent p;
        // The kind is checked before the cast, and an unknown one skips the entry, so the list can
        // be shorter than the stored count.
        if (b[at] != static_cast<uint8_t>(NetKind::Caller) &&
            b[at] != static_cast<uint8_t>(NetKind::IrcUser))
            continue;
        p.Kind = static_cast<NetKind>(b[at]);
        p.Tag = p.Kind == NetKind::Caller ? shownTag(getText(b, at + 1, 8)) : std::string();
        p.Name = shownName(getText(b, at + 9, kNetNameWidth));
        p.Since = getU32(b, at + 40);
        if (p.Name.empty() || (p.Kind == NetKind::Caller && p.Tag.empty())) continue;
        r.Present.push_back(std::move(p));
    }
    return r;
}

std::string NetRingName(std::string_view name, std::string_view tag, size_t width) {
    const std::string_view board = tag.empty() ? std::string_view("IRC") : tag;
    // For width 16 and "ALPHA" the name gets 16 - 5 - 1 = 10 characters. The test comes first
    // because the unsigned subtraction would wrap for a long tag; the name is then dropped and the
    // tag stays whole.
    const size_t room = width > board.size() + 1 ? width - board.size() - 1 : 0;
    return std::string(name.substr(0, room)) + "/" + std::string(board);
}

void OpenNetPresence(Board& b) {
    if (b.files.netPresence.IsOpen()) return;
    const std::string path = DirPrefix(b.Cfg.RamPath) + "MURMURIX.NET";
    Retry(b, [&] { b.files.netPresence.Open(path, OpenMode::ReadWriteCreate); });
}

NetPresence ReadNetPresence(Board& b, int n) {
    NetPresenceBytes bytes{};
    if (b.files.netPresence.IsOpen() && ValidNode(b, n))
        ReadBusyRecord(b, b.files.netPresence, regionOffset(n), bytes);
    return DecodeNetPresence(bytes);
}

void WriteNetPresence(Board& b, int n, const NetPresence& presence) {
    if (!b.files.netPresence.IsOpen() || !ValidNode(b, n)) return;
    WriteBusyRecord(b, b.files.netPresence, regionOffset(n), Encode(presence));
}

}  // namespace mx
