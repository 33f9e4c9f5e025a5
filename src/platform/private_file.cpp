/*
 * Reads and writes small files that only their owner may access. Both public readers go through
 * readPrivate, which judges the opened descriptor before taking a byte, and then apply their own
 * rule to the bounded content. Writing fills a sibling file ending in .new, syncs it and renames
 * it over the target, so a failure before the rename leaves the old file untouched.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace mx {

namespace {

bool readPrivate(const std::string& path, size_t limit, std::string& content, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    // The checks use the descriptor, not the path, so they hold for the very file that is read
    // even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + ": not a plain file";
        ::close(fd);
        return false;
    }
    // Any group or other bit refuses the file: 0640 & 077 is 040, while 0600 & 077 is 0.
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why =
            path + " may be read by others (mode " + mode + "); make it private: chmod 600 " + path;
        ::close(fd);
        return false;
    }
    content.clear();
    char buffer[512];
    ssize_t n;
    while (content.size() < limit &&
           (n = ::read(fd, buffer, std::min(sizeof buffer, limit - content.size()))) > 0)
        content.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return true;
}

}  // namespace

bool ReadPrivateFile(const std::string& path, std::string& content, std::string& why) {
    // One byte past the limit tells a file that is longer from one that fills it.
    if (!readPrivate(path, 65536 + 1, content, why)) return false;
    if (content.size() > 65536) {
        why = path + " is longer than 64 KiB";
        return false;
    }
    return true;
}

bool WritePrivateFile(const std::string& path, const std::string& content, std::string& why) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = temporary + ": " + std::strerror(errno);
        return false;
    }
    // The mode given to open counts only when it creates the file; a leftover .new file keeps its
    // old mode until this call.
    bool ok = ::fchmod(fd, 0600) == 0;
    size_t done = 0;
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ok = ok && done == content.size() && ::fsync(fd) == 0;
    // The close below may change errno, so the reason for an earlier failure is kept for the
    // message.
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        why = path + ": " + std::strerror(ok ? errno : saved);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadPrivateFirstLine(const std::string& path, std::string& line, std::string& why) {
    std::string content;
    if (!readPrivate(path, 4096, content, why)) return false;
    // Without a line end this is npos, and substr takes the whole content.
    const size_t end = content.find_first_of("\r\n");
    line = content.substr(0, end);
    if (line.empty()) {
        why = path + ": the first line is empty";
        return false;
    }
    return true;
}

}  // namespace mx
