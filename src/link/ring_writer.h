#pragma once
// What the link writes into its board's ring: the channel's lines as MAIN chat lines and
// actions, each spoken by the remote speaker's ring name ("Bob/ALPHA", "carol/IRC"), and the
// link's own notices.  Every message goes through the ring's codec with the link's node as
// sender, so nodes show it as they show any line of MAIN; the link's own reader skips them.
#include <string>
#include <string_view>

#include "files/chat_line.h"
#include "files/message_ring.h"

namespace mx {

struct Board;
struct RemoteSpeech;

/// The widest part of a chat line the link writes: a wrapped part as a caller's line has it.
inline constexpr size_t kRingLineWidth = kTypedLineWidth;
/// The widest part of an action: the control message's argument.
inline constexpr size_t kRingActionWidth = 76;

/// A remote line or action, its speaker and text already made ring text (RingText).  A long
/// line becomes several messages: each but the last marked as continued (MessageRecord::Continued),
/// as a caller's wrapped line is.
void WriteRemoteSpeech(Board& b, const RemoteSpeech& speech);

/// A notice of the link itself (down, back, lines lost, a flood left out), spoken by the
/// link's node under its own handle (LinkSpeaker).
void WriteLinkNotice(Board& b, const Speaker& link, std::string_view text);

}  // namespace mx
