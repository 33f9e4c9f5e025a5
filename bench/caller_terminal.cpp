#include "caller_terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace mx::bench {

using namespace std::chrono;

CallerTerminal::CallerTerminal(test::PtyNode::Options options)
    : screen_(std::make_unique<test::VtermScreen>(options.rows, options.cols)) {
    node_ = std::make_unique<test::PtyNode>(std::move(options));
}

void CallerTerminal::render() {
    screen_->Feed(std::string_view(output_).substr(rendered_));
    rendered_ = output_.size();
    // The terminal's answers (cursor position reports) go back as a terminal sends them.
    std::string replies = screen_->TakeReplies();
    if (!replies.empty()) node_->Type(replies);
}

bool CallerTerminal::readOnce(int waitMs) {
    const int fd = node_->MasterFd();
    if (fd < 0 || closed_) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, waitMs);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return true;
    char buffer[8192];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {  // EIO: the program has closed its terminal
        closed_ = true;
        return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
}

std::optional<SteadyClock::time_point> CallerTerminal::WaitForOutput(std::string_view text,
                                                                     size_t from,
                                                                     milliseconds timeout) {
    const auto deadline = SteadyClock::now() + timeout;
    size_t searchFrom = from;
    while (true) {
        if (output_.find(text, searchFrom) != std::string::npos) {
            const auto seen = SteadyClock::now();
            render();
            return seen;
        }
        if (output_.size() >= text.size())
            searchFrom = std::max(from, output_.size() - text.size() + 1);
        const auto now = SteadyClock::now();
        if (now >= deadline) break;
        const int ms = static_cast<int>(duration_cast<milliseconds>(deadline - now).count()) + 1;
        // Rendering waits until the text is there, so that it never delays the measurement.
        if (!readOnce(ms)) break;
    }
    render();
    return std::nullopt;
}

void CallerTerminal::Settle(milliseconds quiet, milliseconds limit) {
    const auto deadline = SteadyClock::now() + limit;
    size_t before = output_.size();
    auto lastChange = SteadyClock::now();
    while (SteadyClock::now() < deadline && SteadyClock::now() - lastChange < quiet) {
        if (!readOnce(1)) break;
        if (output_.size() != before) {
            before = output_.size();
            lastChange = SteadyClock::now();
        }
    }
    Drain();
}

void CallerTerminal::Drain() {
    while (true) {
        const size_t size = output_.size();
        if (!readOnce(0) || output_.size() == size) break;
    }
    render();
}

bool CallerTerminal::Quit(milliseconds timeout) {
    Drain();
    node_->Type("/q\r");
    const auto deadline = SteadyClock::now() + timeout;
    while (node_->Running() && SteadyClock::now() < deadline) {
        if (!readOnce(10)) std::this_thread::sleep_for(milliseconds(5));
        Drain();
    }
    return !node_->Running();
}

void DrainAll(const std::vector<std::unique_ptr<CallerTerminal>>& terminals) {
    for (const auto& t : terminals) t->Drain();
}

}  // namespace mx::bench
