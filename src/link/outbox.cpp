#include "link/outbox.h"

namespace mx {

bool Outbox::Push(std::string line) {
    if (lines_.size() >= capacity_) {
        ++overflow_;
        return false;
    }
    lines_.push_back(std::move(line));
    return true;
}

size_t Outbox::TakeOverflow() {
    const size_t n = overflow_;
    overflow_ = 0;
    return n;
}

}  // namespace mx
