/*
 * Asks the system about paths, resolving given ones first; failure yields false, nothing or empty
 * text.
 */
#include "platform/path_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/dos_files.h"

namespace mx {

bool IsDirectory(std::string_view path) {
    struct stat st {};
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<int64_t> ModifiedTime(std::string_view path) {
    struct stat st {};
    if (::stat(ResolvePath(path).c_str(), &st) != 0) return std::nullopt;
    // Widened before multiplying: 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string CurrentDirectory() {
    // Given no buffer, getcwd allocates one with malloc, hence free.
    std::unique_ptr<char, decltype(&free)> dir(getcwd(nullptr, 0), &free);
    return dir ? std::string(dir.get()) : std::string();
}

}  // namespace mx
