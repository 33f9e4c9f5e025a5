#include "platform/platform.h"

#include <unistd.h>

namespace mx {

void Platform::reportError(const std::string& text) {
    std::string line = text + "\n";
    ssize_t ignored = ::write(2, line.data(), line.size());
    (void)ignored;
}

}  // namespace mx
