#pragma once
// A wake-up one thread gives another that waits in poll(): the web view's server threads
// hand the board's thread an action this way.  Raise() may be called from any thread.
namespace mx {

class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    /// Readable while a wake-up waits to be taken.
    int Fd() const { return fd_; }
    void Raise();
    /// Takes every wake-up given so far.
    void Take();

private:
    int fd_ = -1;
};

}  // namespace mx
