#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mx {

bool ReadPrivateFirstLine(const std::string& path, std::string& line, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + ": not a plain file";
        ::close(fd);
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why =
            path + " may be read by others (mode " + mode + "); make it private: chmod 600 " + path;
        ::close(fd);
        return false;
    }
    std::string content;
    char buffer[512];
    ssize_t n;
    while (content.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    const size_t end = content.find_first_of("\r\n");
    line = content.substr(0, end);
    if (line.empty()) {
        why = path + ": the first line is empty";
        return false;
    }
    return true;
}

}  // namespace mx
