#pragma once
// MURMURIX.NET in the RAM directory: who is on the chat network as each link sees it, the
// callers in the MAIN rooms of the other linked boards and the plain IRC users of the
// channel, so that the callers' /USERS and whispers across boards can find them.  Region n
// (4096 bytes at (n-1)*4096) belongs to the link on node n; only that link writes it, whole,
// as one busy record, so a reader never sees half a list.
//   off len field                      entry i at 192 + 48*i (i < 81):
//     0   1 Busy                         off len field
//     1   1 Version (1)                    0   1 Kind (NetKind; 0 unused)
//     2   2 Count (uint16 LE)              1   8 Tag: the board's, empty for an IRC user
//     4   2 Omitted (uint16 LE)            9  31 Name: a handle or an IRC nick
//     6   4 Updated (uint32 LE)           40   4 Since (uint32 LE)
//    10  54 (zero)                        44   4 (zero)
//    64 128 Topic: the channel's
// Count is the entries in use; Omitted counts those that did not fit.  A board whose MAIN
// is empty is listed by one entry named "-", so that it shows as linked.  Times are seconds
// since 1970 UTC.  The names and the topic come from the network: the link writes them as
// ring text, and the decoder keeps only what may be shown (a name's space, control byte or
// "@" becomes "?"; the topic's control bytes and "@" the same), so whatever another process
// left in the file is safe to show.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct Board;

enum class NetKind : uint8_t {
    None = 0,
    Caller = 1,   // a caller in the MAIN room of the board tagged Tag
    IrcUser = 2,  // a plain IRC user in the channel
};

struct NetPresent {
    NetKind Kind = NetKind::None;
    std::string Tag;   // 8
    std::string Name;  // 31
    uint32_t Since = 0;
};

struct NetPresence {
    std::vector<NetPresent> Present;  // at most kNetPresentMax
    uint16_t Omitted = 0;
    uint32_t Updated = 0;
    std::string Topic;  // 128
};

inline constexpr size_t kNetPresentMax = 81;
inline constexpr size_t kNetNameWidth = 31;
inline constexpr size_t kNetTopicWidth = 128;
/// The name of the entry that lists a board whose MAIN is empty.
inline constexpr std::string_view kNetNobody = "-";

using NetPresenceBytes = std::array<uint8_t, 4096>;
/// Entries beyond kNetPresentMax are counted as omitted.
NetPresenceBytes Encode(const NetPresence& r);
NetPresence DecodeNetPresence(const NetPresenceBytes& b);

/// The name a remote speaker has in the ring's 16-byte handle field, as the link writes it:
/// "Bob/ALPHA", or "carol/IRC" for an IRC user (NetKind::IrcUser), the name cut so that the
/// board always shows.
std::string NetRingName(std::string_view name, std::string_view tag, size_t width = 16);

/// Opens MURMURIX.NET (made when missing); without a RAM directory that can hold it the
/// file stays closed and every region reads as empty.
void OpenNetPresence(Board& b);
/// Region n: empty when the file is not open, n is not a node or nothing was written.
NetPresence ReadNetPresence(Board& b, int n);
/// Writes region n (the writing link's own).
void WriteNetPresence(Board& b, int n, const NetPresence& presence);

}  // namespace mx
