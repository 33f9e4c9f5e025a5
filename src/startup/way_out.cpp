/*
 * Puts the end of a run into one log line: a reason noted earlier in the session wins, and without
 * one the error itself is put into words, chiefly from its operating-system code. With neither,
 * nothing is logged.
 */
#include "startup/way_out.h"

#include <cerrno>

#include "files/log.h"
#include "ground/errors.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

std::string WayOutOfError(const RunError& e) {
    const std::string detail = e.what();
    if (e.code == kErrAbort) return detail;
    const std::string generic = RunError(e.code).what();
    // The detail is added only when it says more than the code's standard text, so nothing is said
    // twice.
    const std::string said = detail == generic ? std::string() : " (" + detail + ")";
    switch (e.osError) {
        case ENOSPC:
            return "disk full" + said;
        case EDQUOT:
            return "disk quota used up" + said;
        case EFBIG:
            return "file-size limit reached" + said;
        case EACCES:
        case EPERM:
            return "permission denied" + said;
        case EROFS:
            return "read-only file system" + said;
        case ENOENT:
        case ENOTDIR:
            return "file or folder not found" + said;
        default:
            return "run-time error " + Dec(e.code) + said;
    }
}

void LogWayOut(Session& s, const RunError* error) {
    std::string text = s.trap.WayOut;
    if (text.empty() && error) text = WayOutOfError(*error);
    if (!text.empty()) LogLine(s.board, "Way out: " + text);
}

}  // namespace mx
