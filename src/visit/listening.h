#pragma once
// What wakes a caller's visit: the doorbells of its node, of the room the caller is in and
// everyone's (files/doorbells.h), or every record of the ring while the sysop debugs, who is
// shown other rooms' traffic too.
#include <optional>

#include "files/doorbells.h"
#include "ground/records.h"

namespace mx {

struct Session;

/// What the visit answers now.
Listener ListenerOf(const Session& s);
/// Has the platform watch what the visit answers now, when that changed since the last call.
void FollowBells(Session& s);
/// The next record the visit answers (ReadNextHeard), passing over those it shows nothing of.
std::optional<MessageRecord> ReadNextHeard(Session& s);
/// Before what the visit answers changes (a room change, the sysop's DEBUG): the records
/// waiting that rang none of its bells are passed over, as they would have been had they been
/// read when they came, so that none of them is shown under the new room.
void PassOverUnheard(Session& s);

}  // namespace mx
