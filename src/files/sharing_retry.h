#pragma once
// The retry of sharing violations around every shared-file operation, by the trap's burst
// rules: a violation is retried at once; only an unbroken burst of them (50, with no gap of
// more than 5 seconds) gives the operation up, and the run then ends through the trap.
#include <utility>

#include "ground/errors.h"

namespace mx {

struct Board;

/// Counts one sharing violation by the burst rules.  Returns normally when the failed
/// operation is to be retried; throws ObnoxiousSharing on a burst too long to retry.
/// Rethrows the violation as it is when it is not to be retried: without the trap (NOERR),
/// while LogLine writes, and, past the burst limit, inside the trap's own clean-up steps
/// (which then skip that step).
void CountSharingViolation(Board& b, const RunError& e);

/// Runs a shared-file operation, retrying it while it fails with a sharing violation, as the
/// trap's burst rules allow.  Outside the trap (NOERR) the violation propagates.
template <class Op>
decltype(auto) Retry(Board& b, Op&& op) {
    while (true) {
        try {
            return op();
        } catch (const RunError& e) {
            if (e.code != kErrSharing) throw;
            CountSharingViolation(b, e);
        }
    }
}

}  // namespace mx
