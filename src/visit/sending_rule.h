#pragma once
// How fast one caller's lines go into the ring: a burst of lines at once, then a steady few a
// second.  A line beyond that is not dropped: the key that would send it (Enter, or the
// character that wraps a full line) waits, and so does everything typed after it, in the
// connection (back-pressure), until the rule lets the line go.  A paste of any length
// therefore arrives whole, only later, and no caller can turn the ring over faster than the
// others read it: with 4,094 slots and every node sending flat out, a reader that pauses for
// seconds (a More prompt, a long screen) is still not overtaken on a board of a few dozen
// nodes.
//
// Time is the program's ticks (18.2 a second), so a test's clock drives it as the real one.
// The sysop may set another burst and pace, or none, with MXLINERATE (ParseLineRate).
#include <cstdint>
#include <optional>
#include <string_view>

namespace mx {

class SendingRule {
public:
    /// Lines a caller may send at once after a pause.
    static constexpr int kBurstLines = 10;
    /// Ticks a line costs once the burst is spent: 9 ticks, about two lines a second.
    static constexpr int32_t kTicksPerLine = 9;

    SendingRule() = default;
    /// A burst of `burstLines`, then one line every `ticksPerLine` ticks; ticksPerLine 0: no
    /// rule, every line goes at once.
    SendingRule(int burstLines, int32_t ticksPerLine);

    /// True when a line may go out now.
    bool MayGo(uint32_t now);
    /// A line has gone out now (after MayGo said it may).
    void Went(uint32_t now);
    /// Ticks from now until the next line may go; 0 when one may go now.
    int32_t TicksUntilNext(uint32_t now);

private:
    void refill(uint32_t now);

    int32_t burst_ = kBurstLines;
    int32_t pace_ = kTicksPerLine;
    // The lines allowed, in ticks: pace_ a line, up to the burst; it grows by one a tick
    // since `last_`.
    int32_t credit_ = kBurstLines * kTicksPerLine;
    uint32_t last_ = 0;
    bool started_ = false;
};

/// The rule MXLINERATE gives: empty, the default (10 lines at once, then two a second);
/// "off", none; "B,R", a burst of B lines (1-1000), then R lines a second (1-18).  Nothing
/// for any other text.
std::optional<SendingRule> ParseLineRate(std::string_view text);

}  // namespace mx
