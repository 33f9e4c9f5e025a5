#pragma once
// Lines of another board's link that reach the channel twice.  A link keeps each line it
// wrote until the server confirms it, and writes the unconfirmed ones again, first, after a
// reconnect (outbox.h).  A server that passed a line on and died before it read the PING
// that would have confirmed it (ircd-hybrid reads a client at its flood pace, so that gap
// is about a second) thus puts that line in the channel twice.
//
// So the link remembers, per proven peer (by its board tag), the last channel lines it
// heard from it: no more than the peer can have in flight (kOutboxInFlightBytes) and no
// older than a line the peer still sends again (kOutboxLineMaxAgeMs, with some slack).
// When the peer comes back (its nick went, or this link's own connection did, or the board
// speaks through another nick: a new connection while the old one lingers), a resend is a
// tail of what was heard, from some line through the last one, in order, and it comes
// first.  The peer's first lines are matched against such tails: while they match, they
// are held; once the match reaches the last line heard they are passed over; as soon as a
// line does not match, or no line follows for kRepeatGapMs, the held lines are shown after
// all.  A new line is dropped only when it and those after it repeat, right across the
// peer's return, the very lines heard last before it went.
//
// Only what came from the peer's outbox is matched: its channel lines (PRIVMSG), heard as
// they came, before any other judgement of them.  Nothing on the wire changes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

/// How long a held line waits for the next one of its run.
inline constexpr int64_t kRepeatGapMs = 10000;
/// A heard line older than this is not a resend's.
inline constexpr int64_t kRepeatAgeMs = 240000;
/// At most this many lines are kept per peer, whatever their size.
inline constexpr size_t kRepeatLines = 64;

/// A channel line of a peer: its nick and text.
struct PeerLine {
    std::string nick;
    std::string text;
};

class PeerRepeats {
public:
    struct Verdict {
        std::vector<PeerLine> show;  // in order: held lines let go, and this one
        size_t passedOver = 0;       // lines found to be repeats, now dropped
    };

    /// A channel line from `nick`, proven the link of board `tag`.
    Verdict Take(std::string_view tag, std::string_view nick, std::string text, int64_t now);
    /// Held lines whose run went quiet, to show now.
    std::vector<PeerLine> Expired(int64_t now);
    /// The soonest time a held line is let go; INT64_MAX when none is held.
    int64_t NextExpiry() const;

    /// `from` is now called `to`: the same connection.
    void Renamed(std::string_view from, std::string_view to);
    /// `nick` left the channel or the network: what the board says next may be resent.  The
    /// lines held for it, to show now.
    std::vector<PeerLine> Gone(std::string_view nick, int64_t now);
    /// This link's connection ended: every peer is gone.
    std::vector<PeerLine> AllGone(int64_t now);

private:
    struct Heard {
        std::string text;
        int64_t at = 0;
    };
    struct Peer {
        std::string nick;
        std::deque<Heard> heard;
        size_t bytes = 0;
        bool returning = false;     // gone; its next line may begin a resend
        std::vector<size_t> match;  // for each tail still matching: the last line it matched
        std::vector<PeerLine> held;
        int64_t lastAt = 0;  // when the last line of the match came
    };

    void remember(Peer& peer, std::string text, int64_t now);
    // The match ends: held lines are shown (and remembered).
    std::vector<PeerLine> letGo(Peer& peer, int64_t now);

    std::map<std::string, Peer> peers_;  // board tag -> what was heard from it
};

}  // namespace mx
