#include "platform/stdio_port.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/signals.h"

namespace mx {
namespace {

bool sameTerminal(int a, int b) {
    struct stat sa {
    }, sb{};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

}  // namespace

StdioPort::StdioPort(int inFd, int outFd) : StreamPort(inFd, outFd) {
    rawIn_ = std::make_unique<RawTerminal>(inFd);
    // Output needs raw mode too (no LF to CR LF), on its own terminal if it has one.
    if (isatty(outFd) && !(rawIn_->Active() && sameTerminal(inFd, outFd)))
        rawOut_ = std::make_unique<RawTerminal>(outFd);
}

StdioPort::~StdioPort() { Close(); }

void StdioPort::SetDtr(bool on) {
    Flush();
    if (on) return;
    hungUp_ = true;
    markLost();
}

void StdioPort::Close() {
    Flush();
    if (rawOut_) rawOut_->Restore();
    if (rawIn_) rawIn_->Restore();
}

bool StdioPort::CarrierLost() const { return StreamPort::CarrierLost() || HangupSeen(); }

int StdioPort::CallerRows() {
    for (int fd : {outFd_, inFd_}) {
        winsize ws{};
        if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
    }
    return 0;
}

}  // namespace mx
