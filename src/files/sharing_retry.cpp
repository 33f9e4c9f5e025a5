#include "files/sharing_retry.h"

#include <string>

#include "files/board.h"
#include "util/timedate.h"

namespace mx {
namespace {

// A burst of sharing violations ends the run when its count reaches this...
constexpr int kObnoxiousBurst = 50;
// ...with no gap longer than this between two violations.
constexpr int64_t kBurstGapSeconds = 5;

// More than kBurstGapSeconds since the last violation?  A date the arithmetic cannot take
// counts as a long gap: the burst starts over rather than ending the run.
bool longGap(const SharingRetryState& t, const std::string& time, const std::string& date) {
    try {
        return SecondsBetween(t.LastShareTime, t.LastShareDate, time, date) > kBurstGapSeconds;
    } catch (const RunError&) {
        return true;
    }
}

}  // namespace

void CountSharingViolation(Board& b, const RunError& e) {
    SharingRetryState& t = b.retry;
    // Without the trap, and while LogLine writes, a violation is an error like any other.
    if (t.TrapOff || t.InLogLine) throw e;
    Clock& clock = b.clock();
    const std::string date = clock.DateText(), time = clock.TimeText();
    if (t.LastShareDate.empty() || t.LastShareTime.empty()) {
        t.ShareErrors = 1;
        t.LastShareDate = date;
        t.LastShareTime = time;
        return;
    }
    ++t.ShareErrors;
    if (longGap(t, time, date)) t.ShareErrors = 0;
    if (t.ShareErrors < kObnoxiousBurst) {
        t.LastShareDate = date;
        t.LastShareTime = time;
        return;
    }
    // The trap's own steps give the operation up and go on with the next step.
    if (t.TrapSteps) throw e;
    throw ObnoxiousSharing(e);
}

}  // namespace mx
