#pragma once
// MURMURIX.LNK in the RAM directory: what each chat-network link says of itself, so that the
// callers' /USERS, the sysop's /LINK and the web view can show the network's state.  Record n
// belongs to the link on node n; only that link writes it, everybody else reads it.
//   off len field                off len field
//     0   1 Busy                  102  32 Channel
//     1   1 Phase (LinkPhase)     134   4 Queued (uint32 LE): lines waiting to be sent
//     2   4 Since (uint32 LE)     138  80 LastError
//     6  32 Nick                  218   4 Updated (uint32 LE)
//    38  64 Server                222  34 (zero)
// Since is when the phase began, Updated when the link last wrote the record, both in seconds
// since 1970 UTC.  A record that is all zero bytes, or whose Phase is None, says that no link
// holds node n.  The texts come from the network (the server's name, its words for an
// error): they are kept as the link sanitised them, and whoever shows them makes them safe
// for where they are shown.  A writer marks the record busy and writes it whole, as the node
// table's writers do; readers wait out a busy record and take no locks.
#include <array>
#include <cstdint>
#include <string>

namespace mx {

struct Board;

enum class LinkPhase : uint8_t {
    None = 0,        // no link on this node
    Connecting = 1,  // connecting, registering or joining
    Joined = 2,      // in the channel: lines go both ways
    Down = 3,        // not connected; LastError says why, Since since when
};

struct LinkState {
    LinkPhase Phase = LinkPhase::None;
    uint32_t Since = 0;
    std::string Nick;     // 32
    std::string Server;   // 64: "host port N (TLS 1.3)" or as the link names it
    std::string Channel;  // 32
    uint32_t Queued = 0;
    std::string LastError;  // 80
    uint32_t Updated = 0;
};

using LinkStateBytes = std::array<uint8_t, 256>;
LinkStateBytes Encode(const LinkState& r);
LinkState DecodeLinkState(const LinkStateBytes& b);

/// Opens MURMURIX.LNK (made when missing) for reading and writing; without a RAM directory
/// that can hold it the file stays closed and every record reads as no link.
void OpenLinkStates(Board& b);
/// Record n; no link when the file is not open, n is not a node or the record was never
/// written.
LinkState ReadLinkState(Board& b, int n);
/// Writes record n (the writing link's own).
void WriteLinkState(Board& b, int n, const LinkState& state);

}  // namespace mx
