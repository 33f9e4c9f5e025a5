#pragma once
// The recent lines of a room, shown to a caller who has just arrived in it (entering the
// chat, joining a room, going back to MAIN): the last Cfg.RecentLines chat lines and actions
// of the room that the caller would have been shown had they been there (room_talk.h),
// oldest first, under a heading and in a colour of their own, each with its age where the
// record carries its time of sending, then the mark where the live talk begins.  The message ring
// is the only store: the lines are looked back on in it (ReadRecentMessages) and kept nowhere.
#include <cstdint>
#include <string>

namespace mx {

struct Session;

/// Shows the recent lines of the room this node is in now; nothing at all when there are
/// none or Cfg.RecentLines is 0.
void ShowRecentLines(Session& s);

/// How long ago a record was sent, as the recent lines show it: "<1m", "5m", "3h", "2d".
/// Empty when the record carries no time (0) or one more than a minute ahead of this
/// node's clock (another machine's clock that runs ahead).
std::string AgeText(uint32_t sentAt, int64_t now);

}  // namespace mx
