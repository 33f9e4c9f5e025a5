#pragma once
// What the link says of itself in the link state record (files/link_state.h): the phase it
// is in since when, the nick, server and channel, the lines waiting and the last error.  The
// record is written when any of these changes (the queue length at most once a second, as
// it changes with every line), and cleared when the link stops, so the board's callers and
// sysop read the network's state from the record alone.
#include <cstdint>
#include <string>

#include "files/link_state.h"

namespace mx {

struct Board;

class LinkStatus {
public:
    LinkStatus(Board& b, std::string server, std::string channel);

    void Connecting(int64_t nowMs);
    void Joined(const std::string& nick, const std::string& protocol, int64_t nowMs);
    /// Down since the first failure after the link was last in the channel.
    void Down(const std::string& why, int64_t nowMs);
    /// A refusal or failure that does not end the session (a line refused, a kick).
    void Error(const std::string& why, int64_t nowMs);
    void Nick(const std::string& nick, int64_t nowMs);
    void Queued(size_t lines, int64_t nowMs);
    /// When a queue length held back by the once-a-second limit is due to be written (the
    /// link must wake for it, or the record keeps an old count while all is quiet);
    /// INT64_MAX when none waits.
    int64_t QueuedDueMs() const;
    /// The link stops: the record says that no link holds the node.
    void Stopped();

private:
    void write(int64_t nowMs);

    Board& board_;
    std::string server_;
    LinkState state_;
    int64_t lastWriteMs_ = -1;
    uint32_t downSince_ = 0;  // when the link went down, kept over the attempts to come back
    bool queuePending_ = false;
};

}  // namespace mx
