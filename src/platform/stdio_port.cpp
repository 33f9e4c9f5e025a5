/*
 * Carries the caller over a pair of inherited descriptors, which may be a terminal, pipe, socket
 * or file. The constructor puts terminals into raw mode and chooses a way of writing that avoids
 * blocking, and writeSome follows that choice for each piece. Close sends what is held and then
 * restores the terminal settings. A hang-up signal counts as carrier loss beside what StreamPort
 * itself detects.
 */
#include "platform/stdio_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/signals.h"

namespace mx {
namespace {

// A piece a terminal or pipe that said it is ready takes without blocking, as a rule.
constexpr size_t kReadyPiece = 256;
// A hang-up lets what is held go out for this long before the connection is dropped.
constexpr std::chrono::milliseconds kHangUpDrain{2000};

bool sameTerminal(int a, int b) {
    struct stat sa {
    }, sb{};
    // For a terminal st_rdev names the device, so two descriptors opened through different paths
    // still compare equal.
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

}  // namespace

StdioPort::StdioPort(int inFd, int outFd) : StreamPort(inFd, outFd) {
    rawIn_ = std::make_unique<RawTerminal>(inFd);
    // Output needs raw mode too (no LF to CR LF), on its own terminal if it has one.
    if (isatty(outFd) && !(rawIn_->Active() && sameTerminal(inFd, outFd)))
        rawOut_ = std::make_unique<RawTerminal>(outFd);

    struct stat st {};
    const int flags = ::fcntl(outFd, F_GETFL);
    if (outFd < 0 || ::fstat(outFd, &st) != 0 || flags < 0) return;
    if (S_ISSOCK(st.st_mode)) {
        writer_ = Writer::Socket;
    } else if ((flags & O_NONBLOCK) || !(isatty(outFd) || S_ISFIFO(st.st_mode))) {
        writer_ = Writer::Plain;  // never blocks: non-blocking already, or a file
    } else {
        // Opening through /proc makes a new open file description. O_NONBLOCK set on it leaves the
        // inherited one alone, which other processes may share.
        const std::string self = "/proc/self/fd/" + std::to_string(outFd);
        const int own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat ownSt {};
        // The reopened file must be the same object as outFd; otherwise the output could go
        // elsewhere, and WhenReady is used instead.
        if (own >= 0 && ::fstat(own, &ownSt) == 0 && sameFile(st, ownSt)) {
            ownOut_ = own;
            writer_ = Writer::Own;
        } else {
            if (own >= 0) ::close(own);
            writer_ = Writer::WhenReady;
        }
    }
}

StdioPort::~StdioPort() {
    // Draining may still write through ownOut_, so it must come before that descriptor is closed.
    Close();
    if (ownOut_ >= 0) ::close(ownOut_);
}

long StdioPort::writeSome(const char* bytes, size_t size) {
    switch (writer_) {
        case Writer::Own:
            return ::write(ownOut_, bytes, size);
        case Writer::Socket:
            return ::send(outFd_, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        case Writer::WhenReady: {
            pollfd p{outFd_, POLLOUT, 0};
            // Errors and hang-ups also lead to the write, so that its result reports them instead
            // of an endless EAGAIN.
            if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLOUT | POLLERR | POLLHUP)))
                return ::write(outFd_, bytes, std::min(size, kReadyPiece));
            // Reports a full output just as a non-blocking write would.
            errno = EAGAIN;
            return -1;
        }
        case Writer::Plain:
            break;
    }
    return ::write(outFd_, bytes, size);
}

void StdioPort::SetDtr(bool on) {
    if (on) {
        Flush();
        return;
    }
    Drain(kHangUpDrain);
    hungUp_ = true;
    markLost();
}

void StdioPort::Close() {
    // Held output goes out while the terminal is still raw; restoring first could translate its
    // line ends.
    Drain(kCloseDrain);
    if (rawOut_) rawOut_->Restore();
    if (rawIn_) rawIn_->Restore();
}

bool StdioPort::CarrierLost() const { return StreamPort::CarrierLost() || HangupSeen(); }

int StdioPort::CallerRows() {
    // The output side is asked first. A size of 0 counts as unknown, so the input side is tried
    // next, and 0 is returned when neither knows.
    for (int fd : {outFd_, inFd_}) {
        winsize ws{};
        if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    }
    return 0;
}

int StdioPort::CallerCols() {
    for (int fd : {outFd_, inFd_}) {
        winsize ws{};
        if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    }
    return 0;
}

}  // namespace mx
