/*
 * Turns signals into flags that ordinary code polls, plus a byte in a pipe that wakes a waiting
 * poll. The first SignalHandlers object saves the old dispositions and installs the new ones, and
 * the last one to go puts them back. The Take functions clear the flag they report, while
 * TerminatePending and HangupSeen leave it set.
 */
#include "platform/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace mx {
namespace {

volatile sig_atomic_t gTerminate = 0;  // the signal that asked for the end, 0 for none
volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gResize = 0;
int gWakeRead = -1, gWakeWrite = -1;
int gInstalled = 0;
std::mutex gMutex;
struct sigaction gOldTerm, gOldInt, gOldHup, gOldPipe, gOldXfsz, gOldWinch;

void onSignal(int sig) {
    // The handler may interrupt code that is about to read errno, and the write below can change
    // it.
    int savedErrno = errno;
    if (sig == SIGHUP)
        gHangup = 1;
    else if (sig == SIGWINCH)
        gResize = 1;
    else
        gTerminate = sig;
    if (gWakeWrite >= 0) {
        char b = 1;
        // A full pipe makes this non-blocking write fail, which does no harm: the bytes already
        // there keep the read end ready.
        ssize_t ignored = ::write(gWakeWrite, &b, 1);
        (void)ignored;
    }
    errno = savedErrno;
}

}  // namespace

SignalHandlers::SignalHandlers() {
    std::lock_guard<std::mutex> lock(gMutex);
    // Later objects only add to the count; installing again would save onSignal as the old
    // disposition.
    if (gInstalled++ > 0) return;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        gWakeRead = fds[0];
        gWakeWrite = fds[1];
    }
    gTerminate = 0;
    gHangup = 0;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Restarting keeps other blocking calls (file locks) unaffected; poll() is never
    // restarted and the wake pipe ends it anyway.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &gOldTerm);
    sigaction(SIGINT, &sa, &gOldInt);
    sigaction(SIGHUP, &sa, &gOldHup);
    sigaction(SIGWINCH, &sa, &gOldWinch);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &gOldPipe);
    sigaction(SIGXFSZ, &ignore, &gOldXfsz);
}

SignalHandlers::~SignalHandlers() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (--gInstalled > 0) return;
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGHUP, &gOldHup, nullptr);
    sigaction(SIGPIPE, &gOldPipe, nullptr);
    sigaction(SIGXFSZ, &gOldXfsz, nullptr);
    sigaction(SIGWINCH, &gOldWinch, nullptr);
    int r = gWakeRead, w = gWakeWrite;
    // The old dispositions are back and the descriptors are forgotten before they are closed, so
    // onSignal does not write to a closed or reused number.
    gWakeRead = gWakeWrite = -1;
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
    gTerminate = 0;
    gHangup = 0;
}

int SignalWakeFd() { return gWakeRead; }

void DrainSignalWake() {
    if (gWakeRead < 0) return;
    char buf[64];
    // The pipe is non-blocking, so the read that finds it empty returns -1 and ends the loop.
    while (::read(gWakeRead, buf, sizeof buf) > 0) {
    }
}

int TakeTerminateRequest() {
    const int sig = gTerminate;
    gTerminate = 0;
    return sig;
}

bool TerminatePending() { return gTerminate != 0; }

bool HangupSeen() { return gHangup != 0; }

bool TakeResize() {
    if (!gResize) return false;
    gResize = 0;
    return true;
}

}  // namespace mx
