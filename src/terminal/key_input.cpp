#include "terminal/key_input.h"

#include <algorithm>
#include <limits>
#include <string>

#include "ground/errors.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "terminal/line_editing.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/time_limits.h"
#include "visit/session.h"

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

// GetKey, and the keys of a line input: cursor and function keys (NUL and a scan code) from
// either keyboard are passed on when `extended`, thrown away otherwise.
std::string readKey(Session& s, int timeout, bool extended) {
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
        if (waiting) {
            std::string key = PortReadKey(s);
            if (!key.empty() && (key[0] != '\0' || extended)) return key;
            continue;  // a cursor or function key is thrown away; more may wait
        }
        if (s.connection.LocalKeyboard) {
            std::string key = s.platform.keyboard().ReadKey();
            if (!key.empty() && (key[0] != '\0' || extended)) return key;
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

}  // namespace

std::string GetKey(Session& s, int timeout) {
    std::string key = readKey(s, timeout, false);
    // The caller answered: what is on the screen has been read.
    if (!key.empty()) CallerHasRead(s);
    return key;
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
    // Erases characters at the end of the line: BS, a blank, BS for each, as the caller's
    // terminal and the local screen show it.
    auto erase = [&](size_t count) {
        for (; count > 0 && !buffer.empty(); --count) {
            buffer.pop_back();
            if (s.connection.PortActive) PortSendText(s, "\b \b");
            screen.CursorLeft(1);
            screen.Write(" ");
            screen.CursorLeft(1);
        }
        s.platform.present();
    };
    auto type = [&](char c) {
        if (buffer.size() >= limit) return;
        buffer += c;
        OutText(s, std::string_view(&c, 1), LineEnd::None);
    };
    while (true) {
        std::string key = readKey(s, s.board.Cfg.SimpleTimeOut, true);
        // The empty key: the caller's time is used up.  What was typed so far is the answer,
        // and the time-limit handling takes over from the caller of InputLine.
        if (key.empty()) break;
        const LineEdit edit = LineEditOf(key);
        if (edit == LineEdit::Erase) {
            // BS on an empty line sends nothing.
            if (!buffer.empty()) erase(1);
            continue;
        }
        if (edit == LineEdit::Recall && s.caller.LastLine.empty()) continue;
        if (edit == LineEdit::ClearLine || edit == LineEdit::Recall) {
            erase(buffer.size());
            if (edit == LineEdit::Recall)
                for (char c : s.caller.LastLine)
                    if (static_cast<uint8_t>(c) >= 32 && static_cast<uint8_t>(c) <= 126) type(c);
            continue;
        }
        if (edit == LineEdit::EraseWord) {
            erase(WordEraseLength(buffer));
            continue;
        }
        const uint8_t c = static_cast<uint8_t>(key[0]);
        if (c == 13) {
            CallerHasRead(s);
            break;
        }
        if (c >= 32 && c <= 126) type(static_cast<char>(c));
    }
    OutText(s, "@07@", LineEnd::NewLine);
    return buffer;
}

}  // namespace mx
