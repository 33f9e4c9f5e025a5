#include "platform/platform.h"

#include <poll.h>
#include <unistd.h>

namespace mx {

void Platform::reportError(const std::string& text) {
    std::string line = text + "\n";
    // Standard error may be the caller's own terminal, and that caller may have stopped
    // reading: the report is given up rather than holding the node.
    pollfd p{2, POLLOUT, 0};
    if (::poll(&p, 1, 1000) != 1) return;
    ssize_t ignored = ::write(2, line.data(), line.size());
    (void)ignored;
}

}  // namespace mx
