#include "platform/platform.h"

#include <poll.h>
#include <unistd.h>

#include <string_view>

namespace mx {
namespace {

// Writes the whole text, giving up once the descriptor has taken nothing for a second:
// standard error may be the caller's own terminal, and that caller may have stopped reading,
// so a report must never hold the node.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 1000) != 1) return;
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void Platform::reportError(const std::string& text) { writeAll(2, text + "\n"); }

void Platform::writeOut(const std::string& text) { writeAll(1, text); }

}  // namespace mx
