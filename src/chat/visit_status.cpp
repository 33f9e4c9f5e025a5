#include "chat/visit_status.h"

#include <string>

#include "ground/errors.h"
#include "platform/charset.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "terminal/time_limits.h"
#include "visit/session.h"

namespace mx {
namespace {

StatusConnection connectionOf(Session& s) {
    if (s.switches.LocalMode || !s.connection.PortActive) return StatusConnection::Local;
    const std::string notice = s.platform.port().Notice();
    if (notice == "stdio") return StatusConnection::Stdio;
    if (notice.rfind("telnet", 0) == 0) return StatusConnection::Telnet;
    return StatusConnection::Serial;
}

// A count of ticks as whole seconds (1092 ticks a minute).
int64_t secondsOf(int64_t ticks) { return ticks * 60 / kTicksPerMinute; }

uint32_t clamped(int64_t seconds) {
    return seconds < 0 ? 0 : seconds > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(seconds);
}

}  // namespace

NodeStatus VisitStatus(Session& s) {
    Clock& clock = s.platform.clock();
    const int64_t now = clock.UnixSeconds();
    const uint32_t ticks = clock.Ticks();
    NodeStatus status;
    status.InChat = s.chat.entered;
    status.EnteredAt = clamped(now - secondsOf(ElapsedTicks(ticks, s.chat.entryTick)));
    status.LastKeyAt = clamped(now - secondsOf(ElapsedTicks(ticks, s.chat.keyTick)));
    status.TimeEndsAt = clamped(now + secondsOf(TicksLeft(s)));
    status.Updated = clamped(now);
    status.Connection = connectionOf(s);
    status.Utf8 = s.platform.port().CallerCharset() == Charset::Utf8;
    status.RealName = s.MyNode.RealName;
    return status;
}

void NoteVisitStatus(Session& s) {
    ChatState& c = s.chat;
    NodeStatus now = VisitStatus(s);
    // The entry is the one written first, however the seconds of the conversion fall or the
    // wall clock is set while the caller is on.
    if (c.statusWritten && c.statusWritten->InChat == now.InChat)
        now.EnteredAt = c.statusWritten->EnteredAt;
    if (c.statusUnavailable || (c.statusWritten && c.statusWritten->SameAs(now))) return;
    try {
        OpenNodeStatus(s.board);
    } catch (const RunError&) {
        // A RAM directory that holds the node table but cannot take one more file: the web
        // view shows less of this visit, and the chat goes on.
        c.statusUnavailable = true;
        return;
    }
    WriteNodeStatus(s.board, s.board.Node, now);
    c.statusWritten = now;
}

}  // namespace mx
