/*
 * Limits a caller's line rate with a credit counted in ticks. MayGo asks, Went pays for a line
 * that was sent, and TicksUntilNext gives the wait; all three first add the ticks passed since the
 * last call, so they need times from one clock. ParseLineRate builds such a rule from the sysop's
 * text.
 */
#include "visit/sending_rule.h"

#include <algorithm>
#include <string>

#include "platform/clock.h"
#include "util/strings.h"

namespace mx {

SendingRule::SendingRule(int burstLines, int32_t ticksPerLine)
    : burst_(burstLines), pace_(ticksPerLine), credit_(burstLines * ticksPerLine) {}

void SendingRule::refill(uint32_t now) {
    const int32_t full = burst_ * pace_;
    // The first call just notes the time: the credit starts full, and there is no earlier tick to
    // measure from.
    if (started_) {
        // A pause longer than the burst takes to fill counts as the full burst, whatever the
        // clock did meanwhile.
        const int32_t elapsed = ElapsedTicks(now, last_);
        credit_ = std::min<int32_t>(full, credit_ + std::min<int32_t>(elapsed, full));
    }
    started_ = true;
    last_ = now;
}

bool SendingRule::MayGo(uint32_t now) {
    if (pace_ == 0) return true;
    refill(now);
    return credit_ >= pace_;
}

void SendingRule::Went(uint32_t now) {
    if (pace_ == 0) return;
    refill(now);
    credit_ = std::max<int32_t>(credit_ - pace_, 0);
}

int32_t SendingRule::TicksUntilNext(uint32_t now) {
    // With the default pace of 9, a spent credit gives 9 ticks to wait, and a credit of 4 gives 5.
    if (pace_ == 0) return 0;
    refill(now);
    return std::max<int32_t>(pace_ - credit_, 0);
}

std::optional<SendingRule> ParseLineRate(std::string_view text) {
    const std::string t = Trim(text);
    if (t.empty()) return SendingRule{};
    if (TrimUpper(t) == "OFF") return SendingRule(0, 0);
    const size_t comma = t.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const std::string burst = Trim(t.substr(0, comma)), rate = Trim(t.substr(comma + 1));
    auto number = [](const std::string& d, int lo, int hi) -> std::optional<int> {
        // Four digits at most keep stoi from overflowing, and the digit test turns away signs and
        // inner blanks.
        if (d.empty() || d.size() > 4 || d.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const int v = std::stoi(d);
        if (v < lo || v > hi) return std::nullopt;
        return v;
    };
    const std::optional<int> b = number(burst, 1, 1000), r = number(rate, 1, 18);
    if (!b || !r) return std::nullopt;
    // Ticks a line, rounded: 18.2 ticks a second.
    const auto ticks = static_cast<int32_t>((182 + 5 * *r) / (10 * *r));
    return SendingRule(*b, std::max<int32_t>(ticks, 1));
}

}  // namespace mx
