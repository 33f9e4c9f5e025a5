#pragma once
// The ring's messages as lines of the web view.  MAIN's lines are what a caller in MAIN is
// shown of its public traffic (files/public_traffic.h decides which messages those are: never
// a whisper, a page or a private room's line), in the texts and colours the caller's screen
// shows them.  All traffic is what a debugging sysop's node shows of every message, every
// room and whisper included, with the room's owner in front of another room's traffic; types
// a node shows no text for are written as their type word, sender and target.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ground/records.h"
#include "web/shown_text.h"

namespace mx {

struct Board;

struct ShownLine {
    uint32_t at = 0;  // when it was sent (seconds since 1970), 0 when the sender did not say
    std::vector<ColourRun> runs;
};

/// The line a caller in MAIN is shown for a message, or nothing when it is not MAIN's public
/// traffic.  `ownNode` is the web view's: its own messages are no one's public traffic.
std::optional<ShownLine> MainLine(Board& b, const MessageRecord& m, int16_t ownNode);
/// The line a debugging sysop is shown for any message; nothing for a message of spaces.
std::optional<ShownLine> DebugLine(Board& b, const MessageRecord& m);

}  // namespace mx
