/*
 * Each line moves from waiting_ to sent_ when written, and leaves on confirmation or returns to
 * the front after a lost connection. sentBytes_ follows the texts in sent_.
 */
#include "link/outbox.h"

namespace mx {

bool Outbox::Push(std::string line, int64_t now) {
    if (Size() >= capacity_) {
        ++overflow_;
        return false;
    }
    waiting_.push_back({std::move(line), now, 0});
    return true;
}

// Needs a waiting line: front() on an empty deque is undefined.
void Outbox::Sent(uint64_t batch) {
    Line line = std::move(waiting_.front());
    waiting_.pop_front();
    line.batch = batch;
    sentBytes_ += line.text.size();
    sent_.push_back(std::move(line));
}

void Outbox::Confirm(uint64_t batch) {
    while (!sent_.empty() && sent_.front().batch <= batch) {
        sentBytes_ -= sent_.front().text.size();
        sent_.pop_front();
    }
}

// Taken from the back and pushed to the front, sent 1, 2 before waiting 3 become 1, 2, 3; each
// keeps its first time, so its age still counts.
void Outbox::Resend() {
    sentBytes_ = 0;
    while (!sent_.empty()) {
        waiting_.push_front(std::move(sent_.back()));
        sent_.pop_back();
    }
}

void Outbox::DropOlderThan(int64_t cutoff) {
    while (!waiting_.empty() && waiting_.front().at < cutoff) {
        waiting_.pop_front();
        ++overflow_;
    }
}

size_t Outbox::TakeOverflow() {
    const size_t n = overflow_;
    overflow_ = 0;
    return n;
}

}  // namespace mx
