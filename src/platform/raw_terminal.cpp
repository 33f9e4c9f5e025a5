#include "platform/raw_terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace mx {
namespace {

// The settings to put back at exit.  Terminal modes belong to the process (and outlive it),
// so the list of what to undo is process state: a few fixed slots, safe to walk at exit.
struct Slot {
    int fd = -1;
    termios saved{};
};
constexpr int kSlots = 8;
Slot gSlots[kSlots];
std::mutex gMutex;

void restoreAllAtExit() {
    for (Slot& slot : gSlots) {
        if (slot.fd >= 0) {
            tcsetattr(slot.fd, TCSANOW, &slot.saved);
            slot.fd = -1;
        }
    }
}

}  // namespace

RawTerminal::RawTerminal(int fd) {
    termios saved{};
    if (fd < 0 || !isatty(fd) || tcgetattr(fd, &saved) != 0) return;
    std::lock_guard<std::mutex> lock(gMutex);
    static const bool registered = [] { return std::atexit(restoreAllAtExit) == 0; }();
    (void)registered;
    for (int i = 0; i < kSlots; ++i) {
        if (gSlots[i].fd >= 0) continue;
        termios raw = saved;
        cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &raw) != 0) return;
        gSlots[i].fd = fd;
        gSlots[i].saved = saved;
        slot_ = i;
        return;
    }
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
    if (slot_ < 0) return;
    std::lock_guard<std::mutex> lock(gMutex);
    Slot& slot = gSlots[slot_];
    // TCSANOW: waiting for output to drain could hang on a terminal nobody reads any more.
    tcsetattr(slot.fd, TCSANOW, &slot.saved);
    slot.fd = -1;
    slot_ = -1;
}

}  // namespace mx
