/*
 * Collects what arrives on a descriptor into a growing buffer and notes when a given text has
 * shown up in it. A wait blocks in poll(), then makes one read whose bytes go through the virtual
 * take() into received_. Callers note received_.size() before they act and search from there, so
 * older text can't satisfy a wait; nothing here trims the buffer. settled() runs after the time is
 * noted, and ReadOnce() by itself doesn't call it.
 */
#include "inbox.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace mx::bench {

using namespace std::chrono;

namespace {

// Rounds up so that poll() doesn't wake early: with 2.4 ms left the cast gives 2 and the result is
// 3. Below one whole millisecond it is 0, which polls without blocking.
int msUntil(SteadyClock::time_point deadline) {
    const auto left = duration_cast<milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

}  // namespace

Inbox::~Inbox() {
    if (fd_ >= 0) close(fd_);
}

// Text already received stays, so positions in received_ carry on from one descriptor to the next.
void Inbox::adopt(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    closed_ = false;
}

void Inbox::take(const char* bytes, size_t count) { received_.append(bytes, count); }

bool Inbox::ReadOnce(int waitMs) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, waitMs);
    // A timeout or an interrupting signal returns true: nothing was read, but the inbox is still
    // open and the caller may go on waiting.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    char buffer[8192];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {  // end of file, or EIO: the program has closed its terminal
        closed_ = true;
        return false;
    }
    take(buffer, static_cast<size_t>(n));
    return true;
}

bool Inbox::Has(std::string_view text, size_t from) const {
    return received_.find(text, std::min(from, received_.size())) != std::string::npos;
}

std::optional<SteadyClock::time_point> Inbox::WaitFor(std::string_view text, size_t from,
                                                      milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    size_t searchFrom = from;
    std::optional<SteadyClock::time_point> seen;
    while (true) {
        if (received_.find(text, std::min(searchFrom, received_.size())) != std::string::npos) {
            seen = SteadyClock::now();
            break;
        }
        // Searched bytes are skipped, except the last text.size() - 1, which may begin the text:
        // with 100 bytes in and a text of 5, the next search starts at 96. The size test keeps the
        // unsigned subtraction from wrapping.
        if (received_.size() >= text.size())
            searchFrom = std::max(from, received_.size() - text.size() + 1);
        if (SteadyClock::now() >= deadline || !ReadOnce(msUntil(deadline))) break;
    }
    // Whatever follows (rendering) waits until the text is there, off the measured path.
    settled();
    return seen;
}

void Inbox::Settle(milliseconds quiet, milliseconds limit) { SettleAll({this}, quiet, limit); }

void Inbox::Drain() {
    while (true) {
        const size_t size = received_.size();
        if (!ReadOnce(0) || received_.size() == size) break;
    }
    settled();
}

// Results keep the order of `inboxes`; `from` needs an entry for each of them.
std::vector<std::optional<SteadyClock::time_point>> WaitForAll(const std::vector<Inbox*>& inboxes,
                                                               std::string_view text,
                                                               const std::vector<size_t>& from,
                                                               milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    std::vector<std::optional<SteadyClock::time_point>> seen(inboxes.size());
    size_t waiting = 0;
    for (size_t i = 0; i < inboxes.size(); ++i) {
        if (inboxes[i]->Has(text, from[i]))
            seen[i] = SteadyClock::now();
        else
            ++waiting;
    }
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    while (waiting > 0 && SteadyClock::now() < deadline) {
        fds.clear();
        which.clear();
        for (size_t i = 0; i < inboxes.size(); ++i)
            if (!seen[i] && !inboxes[i]->Closed()) {
                fds.push_back(pollfd{inboxes[i]->Fd(), POLLIN, 0});
                which.push_back(i);
            }
        // Every inbox still without the text has closed, so no more can come.
        if (fds.empty()) break;
        const int ready = poll(fds.data(), fds.size(), msUntil(deadline));
        if (ready < 0 && errno != EINTR) break;
        for (size_t k = 0; k < fds.size() && ready > 0; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Inbox& in = *inboxes[which[k]];
            // Only the bytes new since this wait began can complete the text.
            const size_t before = in.Received().size();
            in.ReadOnce(0);
            // With 100 bytes before the read and a text of 6, the search starts at 95, or at
            // `from` if that is later.
            const size_t start = std::max(
                from[which[k]], before >= text.size() ? before - text.size() + 1 : size_t{0});
            if (in.Has(text, start)) {
                seen[which[k]] = SteadyClock::now();
                --waiting;
            }
        }
    }
    for (Inbox* in : inboxes) in->Drain();
    return seen;
}

void SettleAll(const std::vector<Inbox*>& inboxes, milliseconds quiet, milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    auto lastChange = SteadyClock::now();
    std::vector<pollfd> fds(inboxes.size());
    while (SteadyClock::now() < deadline && SteadyClock::now() - lastChange < quiet) {
        // poll() skips negative descriptors, so a closed inbox keeps its index without its hang-up
        // waking each poll at once.
        for (size_t i = 0; i < inboxes.size(); ++i)
            fds[i] = pollfd{inboxes[i]->Closed() ? -1 : inboxes[i]->Fd(), POLLIN, 0};
        const auto left = duration_cast<milliseconds>(quiet - (SteadyClock::now() - lastChange));
        // At least 1 ms, since a remainder such as 0.3 ms truncates to 0 and would spin.
        const int ready = poll(fds.data(), fds.size(), std::max(1, static_cast<int>(left.count())));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        for (size_t i = 0; i < inboxes.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const size_t size = inboxes[i]->Received().size();
                inboxes[i]->ReadOnce(0);
                if (inboxes[i]->Received().size() != size) lastChange = SteadyClock::now();
            }
    }
    for (Inbox* in : inboxes) in->Drain();
}

}  // namespace mx::bench
