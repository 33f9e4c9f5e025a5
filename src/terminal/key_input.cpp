#include "terminal/key_input.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ground/errors.h"
#include "ground/session.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/time_limits.h"

namespace mx {
namespace {

// Ticks from now until the next point at which GetKey has something to do without a key:
// the bell, the hang-up, the five-minute warning, the end of the time allowance.
uint32_t nextDeadline(Session& s, int32_t elapsed, int32_t bellAt, int32_t hangUpAt, bool warned) {
    int64_t next = std::numeric_limits<int32_t>::max();
    auto consider = [&](int64_t ticks) {
        if (ticks > 0) next = std::min(next, ticks);
    };
    if (!warned) consider(int64_t{bellAt} + 1 - elapsed);
    consider(int64_t{hangUpAt} + 1 - elapsed);
    consider(TicksToAllowancePoint(s));
    return static_cast<uint32_t>(std::max<int64_t>(next, 1));
}

}  // namespace

std::string GetKey(Session& s, int timeout) {
    Clock& clock = s.platform.clock();
    const uint32_t start = clock.Ticks();
    const int32_t bellAt = TimeoutTicks(static_cast<int16_t>(timeout), kBellTicksPerSecond);
    const int32_t hangUpAt = TimeoutTicks(static_cast<int16_t>(timeout), kHangUpTicksPerSecond);
    bool warned = false;
    while (true) {
        FollowScreenSize(s);
        if (CheckTime(s) == TimeCheck::UsedUp) return {};
        // A key that came with the hang-up is not taken: the lost carrier ends the visit first.
        const bool waiting = s.connection.PortActive && PortCharsWaiting(s);
        CheckCarrier(s);
        if (waiting) return std::string(1, static_cast<char>(PortReadChar(s)));
        if (s.connection.LocalKeyboard) {
            std::string key = s.platform.keyboard().ReadKey();
            if (!key.empty() && key[0] != '\0') return key;
            if (!key.empty()) continue;  // an extended key is thrown away; more may wait
        }
        const int32_t elapsed = ElapsedTicks(clock.Ticks(), start);
        if (elapsed > bellAt && !warned) {
            OutText(s, "\a", LineEnd::None);
            warned = true;
        }
        if (elapsed > hangUpAt) {
            NoteWayOut(s, "keyboard time-out at a prompt: no key for " + std::to_string(timeout) +
                              " seconds");
            HangUp(s);
            RaiseAbort();
        }
        s.platform.idle(nextDeadline(s, elapsed, bellAt, hangUpAt, warned));
    }
}

std::string InputLine(Session& s, std::string_view prompt, int maxLength, int showField) {
    ScreenModel& screen = s.platform.screen();
    const size_t limit = static_cast<size_t>(std::max(maxLength, 0));
    OutText(s, prompt, LineEnd::None);
    if (showField == 1) {
        OutText(s, std::string(limit, ' '), LineEnd::None);
        if (s.connection.PortActive) PortSendText(s, std::string(limit, '\b'));
        screen.CursorLeft(static_cast<int>(limit));
        s.platform.present();
    }
    std::string buffer;
    while (true) {
        std::string key = GetKey(s, s.Cfg.SimpleTimeOut);
        // The empty key: the caller's time is used up.  What was typed so far is the answer,
        // and the time-limit handling takes over from the caller of InputLine.
        if (key.empty()) break;
        const uint8_t c = static_cast<uint8_t>(key[0]);
        if (c == 13) break;
        if (c == 8) {
            if (buffer.empty()) continue;
            buffer.pop_back();
            if (s.connection.PortActive) PortSendText(s, "\b \b");
            screen.CursorLeft(1);
            screen.Write(" ");
            screen.CursorLeft(1);
            s.platform.present();
        } else if (c >= 32 && c <= 126) {
            if (buffer.size() >= limit) continue;
            buffer += static_cast<char>(c);
            OutText(s, key.substr(0, 1), LineEnd::None);
        }
    }
    OutText(s, "@07@", LineEnd::NewLine);
    return buffer;
}

}  // namespace mx
