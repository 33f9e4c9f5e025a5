#pragma once
// This node's record of MURMURIX.NST (files/node_status.h): what the web view shows of the
// caller's visit that only the node knows.  The chat writes it at entry and, at the point
// where a pass is about to wait, whenever it has changed (a gift of time, the first key
// after a while): the check costs a clock read and a comparison, and a write happens at most
// every few seconds, never between the caller's Enter and the line's append.
#include "files/node_status.h"

namespace mx {

struct Session;

/// The record as the visit stands now.
NodeStatus VisitStatus(Session& s);
/// Writes the record when it differs from the one written last (or none was).
void NoteVisitStatus(Session& s);

}  // namespace mx
