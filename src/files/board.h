#pragma once
// The board as one program on it sees it: the shared files it holds open, the configuration
// those files are read by, this program's node number, the count of sharing violations the
// retry keeps, and the machine (its clock, its waits).  Every routine of files/ takes a Board
// and nothing else of the program's state, so that a caller's node (whose Session holds one,
// visit/session.h) and a program without a caller (the chat-network link) share one set of
// file rules.
#include <cstdint>
#include <functional>
#include <string>

#include "files/shared_files.h"
#include "ground/records.h"
#include "platform/platform.h"

namespace mx {

/// What the retry of sharing violations counts and knows (files/sharing_retry.h).
struct SharingRetryState {
    int16_t ShareErrors = 0;
    std::string LastShareDate, LastShareTime;
    /// The NOERR switch: the run has no error trap, and a violation is an error like any
    /// other.
    bool TrapOff = false;
    /// LogLine is writing: a failure there is neither retried nor logged.
    bool InLogLine = false;
    /// The trap's own clean-up steps are running: a burst too long skips the step.
    bool TrapSteps = false;
};

struct Board {
    explicit Board(Platform& p) : platform(p) {}
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    Clock& clock() { return platform.clock(); }

    Platform& platform;
    /// MURMURIX.CFG as read; read-only once start-up is over.
    Config Cfg;
    /// This program's node number (1..Cfg.MaxNodes); 0 while it has none.
    int16_t Node = 0;
    SharedFiles files;
    /// This node's bytes of the board's NODEINFO.DAT (files/node_info.h).
    NodeInfoState nodeInfo;
    SharingRetryState retry;
    /// Shows the caller that the node is waiting for a lock; empty for a program without a
    /// caller.  The file layer cannot write to a caller itself.
    std::function<void()> BusyLine;
};

}  // namespace mx
