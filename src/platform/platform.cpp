#include "platform/platform.h"

#include <unistd.h>

#include <string_view>

namespace mx {

namespace {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void Platform::reportError(const std::string& text) { writeAll(2, text + "\n"); }

void Platform::writeOut(const std::string& text) { writeAll(1, text); }

}  // namespace mx
