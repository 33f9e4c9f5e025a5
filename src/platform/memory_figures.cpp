#include "platform/memory_figures.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mx {
namespace {

/// The first whole number in a text (a figure of a /proc or cgroup file); -1 when none.
int64_t firstNumber(std::string_view text) {
    size_t i = text.find_first_of("0123456789");
    if (i == std::string_view::npos) return -1;
    int64_t value = -1;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : -1;
}

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// MemAvailable of /proc/meminfo in bytes; -1 when it cannot be read.
int64_t systemAvailable() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            int64_t kib = firstNumber(line);
            return kib < 0 ? -1 : kib * 1024;
        }
    }
    return -1;
}

/// What is left under the cgroup (v2) memory limit of this process; -1 when unlimited or
/// unknown.
int64_t cgroupAvailable() {
    std::string dir = "/sys/fs/cgroup";
    std::istringstream groups(readSmallFile("/proc/self/cgroup"));
    std::string line;
    while (std::getline(groups, line)) {
        if (line.rfind("0::", 0) == 0) {
            std::string sub = line.substr(3);
            if (sub != "/" && !readSmallFile(dir + sub + "/memory.max").empty()) dir += sub;
            break;
        }
    }
    std::string max = readSmallFile(dir + "/memory.max");
    if (max.empty() || max.rfind("max", 0) == 0) return -1;
    int64_t limit = firstNumber(max);
    int64_t used = firstNumber(readSmallFile(dir + "/memory.current"));
    if (limit < 0 || used < 0) return -1;
    return limit > used ? limit - used : 0;
}

}  // namespace

MemoryFigures QueryMemory() {
    MemoryFigures figures;
    int64_t available = systemAvailable();
    int64_t group = cgroupAvailable();
    if (group >= 0 && (available < 0 || group < available)) available = group;
    figures.largestBlock = available < 0 ? 0 : available;
#if defined(__GLIBC__)
    struct mallinfo2 info = mallinfo2();
    figures.freeHeap = static_cast<int64_t>(info.fordblks);
#endif
    return figures;
}

}  // namespace mx
