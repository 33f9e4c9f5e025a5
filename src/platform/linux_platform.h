#pragma once
// The real platform: the monotonic tick clock, the port back end chosen by MXPORT, the local
// console (the terminal the program runs in for LOCAL mode, or the one MXCONSOLE names), and
// idle waiting in one epoll set, made once, on the port, the keyboard, an inotify watch of the
// message ring and the signal wake-up.  Output to the caller is held and written in one go
// when the node is about to wait; output the connection cannot take yet makes the wait end
// when it can, or when the output time-out gives it up.
#include <chrono>
#include <memory>
#include <string>

#include "platform/file_watch.h"
#include "platform/platform.h"

namespace mx {

class ConsoleTerminal;
class SignalHandlers;
class StreamPort;
class TerminalKeyboard;

class LinuxPlatform : public Platform {
public:
    /// Installs the signal handling of a node (SIGTERM/SIGINT end the visit, SIGPIPE is
    /// ignored, SIGHUP is a hang-up).  No console is attached until attachConsole.
    LinuxPlatform();
    ~LinuxPlatform() override;

    /// Attaches the local console: the process's terminal in LOCAL mode, else MXCONSOLE's
    /// (none: the local screen is kept in memory only).  May be called again; what the
    /// screen already shows is kept and drawn on the new terminal.
    void attachConsole(bool localMode) override;
    bool localConsole() override { return console_ != nullptr; }

    Clock& clock() override { return clock_; }
    /// Before openPort: an inert port whose notice names the back end MXPORT chooses.
    Port& port() override { return *port_; }
    /// Port 0: the inert port.  Otherwise the back end MXPORT chooses; throws RunError with a
    /// message for the sysop when MXPORT is not understood or the back end cannot be opened.
    Port& openPort(const PortSettings& settings) override;
    Keyboard& keyboard() override { return *keyboard_; }
    ScreenModel& screen() override { return screen_; }
    void present() override;
    int screenRows() override;
    bool takeScreenResized() override;
    /// Raises the clean abort when SIGTERM or SIGINT came (or SIGHUP, unless the caller is on
    /// standard input and output, where the hang-up is carrier loss).
    void idle(uint32_t maxTicks) override;
    void flushOutput() override;
    void watchFile(const std::string& path) override;
    void watchFiles(const std::vector<std::string>& paths) override;
    bool takeWatchedChange() override;
    bool watchSeesAllChanges() const override { return watch_.SeesAllChanges(); }
    void watchForCloses(const std::string& path) override;
    bool takeFileClosed() override;
    std::string getEnv(const std::string& name) override;
    void beep() override;
    /// Writes the caller's held output first, so that the report comes after it.
    void reportError(const std::string& text) override;

private:
    enum Source { kPort, kKeyboard, kWatch, kSignal, kPortOut, kSources };
    /// A descriptor a source waits on, and for what (EPOLLIN, EPOLLOUT).
    struct Wanted {
        int fd = -1;
        uint32_t events = 0;
    };

    void actOnSignals();
    void followTerminalSize();
    /// Waits up to `ms` for the sources; marks in `ready` those with something to take.
    /// False when a signal cut the wait short before the sources were looked at.
    bool waitForSources(int ms, bool (&ready)[kSources]);
    /// Brings the epoll set in line with the descriptors the sources have now; false when
    /// the set cannot be used (the wait then falls back to poll()).
    bool syncWaitSet(const Wanted (&want)[kSources]);
    /// Takes a source's descriptor out of the set before its owner closes or replaces it.
    void unwatch(Source source);

    std::unique_ptr<SignalHandlers> signals_;
    SystemClock clock_;
    std::unique_ptr<Port> port_;
    StreamPort* streamPort_ = nullptr;  // port_ when it reads a descriptor
    std::unique_ptr<Keyboard> keyboard_;
    TerminalKeyboard* terminalKeyboard_ = nullptr;  // keyboard_ when it reads a terminal
    ScreenModel screen_;
    std::unique_ptr<ConsoleTerminal> console_;
    FileWatch watch_;  // the doorbells' (or the ring's) changes, the liveness file's closes
    bool watchedChange_ = true;  // a change since takeWatchedChange last answered
    bool closeSeen_ = false;     // a close since takeFileClosed last said so
    std::chrono::steady_clock::time_point lastCloseLook_{};
    int epollFd_ = -1;
    bool epollFailed_ = false;
    Wanted watched_[kSources];  // each source's descriptor in the epoll set, and its events
    bool hangupIsCarrierLoss_ = false;
    bool hangupActedOn_ = false;
    // LOCAL mode with standard output redirected (a script, a pipe): no screen drawing; the
    // local screen's text is written out as plain lines when the run ends.
    bool plainTextAtEnd_ = false;
    bool screenResized_ = false;
};

}  // namespace mx
