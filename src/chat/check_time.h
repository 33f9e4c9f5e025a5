#pragma once
// The caller's time allowance.
namespace mx {

struct Session;

/// 2 when the allowance is used up; 1 once when fewer than five minutes are left (after a
/// bell); else 0.
int CheckTime(Session& s);

}  // namespace mx
