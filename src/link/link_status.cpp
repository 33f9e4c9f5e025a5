/*
 * Keeps the link's own state in memory and writes it whole as the node's record. Each change sets
 * its fields and ends in write(), which stamps the Unix time; only the queue count may be held
 * back, and the next write of any kind carries it out. The caller's nowMs serves the pacing alone,
 * while the times in the record come from the board's clock.
 */
#include "link/link_status.h"

#include "files/board.h"
#include "link/network_text.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace mx {
namespace {

// The queue length changes with every line; it is written at most this often.
constexpr int64_t kQueueWriteMs = 1000;

// A clock at or before 1970 gives 0, the value downSince_ uses for "not down".
uint32_t unixNow(Board& b) {
    const int64_t now = b.platform.clock().UnixSeconds();
    return now > 0 ? static_cast<uint32_t>(now) : 0;
}

}  // namespace

LinkStatus::LinkStatus(Board& b, std::string server, std::string channel)
    : board_(b), server_(std::move(server)) {
    state_.Channel = RingText(channel);
    OpenLinkStates(board_);
}

void LinkStatus::Connecting(int64_t nowMs) {
    state_.Phase = LinkPhase::Connecting;
    state_.Since = unixNow(board_);
    state_.Server = RingText(server_);
    write(nowMs);
}

void LinkStatus::Joined(const std::string& nick, const std::string& protocol, int64_t nowMs) {
    state_.Phase = LinkPhase::Joined;
    state_.Since = unixNow(board_);
    downSince_ = 0;
    state_.Nick = RingText(nick);
    state_.Server = RingText(protocol.empty() ? server_ : server_ + " (" + protocol + ")");
    write(nowMs);
}

void LinkStatus::Down(const std::string& why, int64_t nowMs) {
    // Set only while 0, and only Joined sets it back: going down at 100, connecting at 130 and
    // failing at 131 reports 100 again.
    if (downSince_ == 0) downSince_ = unixNow(board_);
    state_.Since = downSince_;
    state_.Phase = LinkPhase::Down;
    state_.LastError = RingText(why);
    write(nowMs);
}

void LinkStatus::Error(const std::string& why, int64_t nowMs) {
    state_.LastError = RingText(why);
    write(nowMs);
}

void LinkStatus::Nick(const std::string& nick, int64_t nowMs) {
    const std::string shown = RingText(nick);
    // Compared in ring form, as stored; a raw nick that the translation alters would look changed
    // every time.
    if (shown == state_.Nick) return;
    state_.Nick = shown;
    write(nowMs);
}

void LinkStatus::Queued(size_t lines, int64_t nowMs) {
    const uint32_t queued = static_cast<uint32_t>(std::min<size_t>(lines, UINT32_MAX));
    if (queued != state_.Queued) {
        state_.Queued = queued;
        queuePending_ = true;
    }
    // After a write at 5000, a change at 5300 stays pending and QueuedDueMs gives 6000.
    if (queuePending_ && (lastWriteMs_ < 0 || nowMs - lastWriteMs_ >= kQueueWriteMs)) write(nowMs);
}

int64_t LinkStatus::QueuedDueMs() const {
    if (!queuePending_) return INT64_MAX;
    return lastWriteMs_ < 0 ? 0 : lastWriteMs_ + kQueueWriteMs;
}

void LinkStatus::Stopped() { WriteLinkState(board_, board_.Node, LinkState{}); }

void LinkStatus::write(int64_t nowMs) {
    state_.Updated = unixNow(board_);
    WriteLinkState(board_, board_.Node, state_);
    lastWriteMs_ = nowMs;
    queuePending_ = false;
}

}  // namespace mx
