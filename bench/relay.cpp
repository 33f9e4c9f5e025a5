/*
 * Passes bytes between two ends in a poll loop, either in a forked child or in the calling process
 * on its own terminal. RunRelay returns at the first end of input or failed write, and with that
 * the child exits. RelayProcess owns its child from constructor to destructor.
 */
#include "relay.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace mx::bench {

namespace {

bool writeAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        // An interrupted write is tried again; a partial one advances the pointer and goes round
        // for the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// In a forked child: every descriptor above standard error but those kept is closed, so that
// the relay holds no terminal or socket of the runner's open.
void closeAllBut(const std::set<int>& keep) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    // The numbers are collected first and closed afterwards, since closing during the listing
    // would change the directory being read.
    std::set<int> open;
    while (dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && *end == '\0' && fd > 2 && fd != dirfd(dir)) open.insert(int(fd));
    }
    closedir(dir);
    for (int fd : open)
        if (!keep.count(fd)) close(fd);
}

}  // namespace

void RunRelay(RelayEnd a, RelayEnd b) {
    pollfd fds[2] = {{a.in, POLLIN, 0}, {b.in, POLLIN, 0}};
    // What is read from fds[i] goes to out[i], the opposite end's output.
    const int out[2] = {b.out, a.out};
    const nfds_t count = a.in == b.in ? 1 : 2;  // one descriptor both ways: an echo
    char buffer[4096];
    while (true) {
        const int ready = poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (nfds_t i = 0; i < count; ++i) {
            // A hang-up also leads to read, so bytes still waiting are passed on before read
            // reports the end.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || !writeAll(out[i], buffer, static_cast<size_t>(n))) return;
        }
    }
}

RelayProcess::RelayProcess(RelayEnd a, RelayEnd b) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Writing to a closed peer then fails with an error, which ends RunRelay, instead of
        // killing the child by signal.
        signal(SIGPIPE, SIG_IGN);
        closeAllBut({a.in, a.out, b.in, b.out});
        RunRelay(a, b);
        // Skips the exit handlers and stdio buffers the child inherited from its parent.
        _exit(0);
    }
}

RelayProcess::~RelayProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
}

int RelayOnTerminalMain(int fd) {
    termios t{};
    if (tcgetattr(0, &t) != 0) return 1;
    cfmakeraw(&t);
    if (tcsetattr(0, TCSANOW, &t) != 0) return 1;
    const char ready[] = "relay-ready";
    // Sent only once raw mode is set, so that whoever waits for it does not send while the
    // terminal still echoes and edits lines.
    if (!writeAll(1, ready, sizeof ready - 1)) return 1;
    RunRelay({0, 1}, {fd, fd});
    return 0;
}

std::string SelfPath() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) throw std::runtime_error("cannot read /proc/self/exe");
    return std::string(path, static_cast<size_t>(n));
}

}  // namespace mx::bench
