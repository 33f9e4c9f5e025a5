#pragma once
// A pseudo-terminal for the port and console tests: the program's side (the slave, where a
// board puts a door's stdin and stdout) and the far side (the master, the caller's terminal).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace mx::test {

struct PtyPair {
    int master = -1, slave = -1;
    std::string slavePath;

    explicit PtyPair(int rows = 25, int cols = 80) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        if (openpty(&master, &slave, nullptr, nullptr, &ws) == 0) {
            slavePath = ttyname(slave);
            fcntl(master, F_SETFD, FD_CLOEXEC);
            fcntl(slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~PtyPair() {
        closeMaster();
        if (slave >= 0) ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    void closeMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    /// Types on the caller's terminal.
    void type(std::string_view bytes) const {
        ssize_t ignored = ::write(master, bytes.data(), bytes.size());
        (void)ignored;
    }
    /// What reaches the caller's terminal, read until `done` holds or the time is up.
    std::string readUntil(const std::function<bool(const std::string&)>& done,
                          std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        return readFd(master, done, timeout);
    }

    static std::string readFd(int fd, const std::function<bool(const std::string&)>& done,
                              std::chrono::milliseconds timeout) {
        std::string got;
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!done(got)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

inline std::function<bool(const std::string&)> contains(std::string text) {
    return [text](const std::string& got) { return got.find(text) != std::string::npos; };
}

inline std::function<bool(const std::string&)> atLeast(size_t bytes) {
    return [bytes](const std::string& got) { return got.size() >= bytes; };
}

}  // namespace mx::test
