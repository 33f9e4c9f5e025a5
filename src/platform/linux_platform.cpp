#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ground/errors.h"
#include "platform/charset_probe.h"
#include "platform/console_renderer.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/environment.h"
#include "platform/file_watch.h"
#include "platform/port_choice.h"
#include "platform/raw_terminal.h"
#include "platform/signals.h"
#include "platform/stream_port.h"
#include "platform/terminal_keyboard.h"

namespace mx {
namespace {

// The port before openPort: inert, but already naming the back end that will serve.
class PendingPort : public NullPort {
public:
    explicit PendingPort(std::string notice) : notice_(std::move(notice)) {}
    std::string Notice() const override { return notice_; }
    std::string CallerWords() const override { return {}; }

private:
    std::string notice_;
};

struct TerminalSize {
    int rows = 0, cols = 0;
};

TerminalSize terminalSize(int fd) {
    winsize ws{};
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return {};
    return {ws.ws_row, ws.ws_col};
}

// Changes the model's rows, keeping what it shows (as far as it fits) and where the cursor is.
void resizeKeeping(ScreenModel& screen, int rows) {
    if (rows == screen.Rows()) return;
    const int keep = std::min(rows, screen.Rows());
    std::vector<Cell> cells;
    for (int r = 1; r <= keep; ++r)
        for (int c = 1; c <= screen.Cols(); ++c) cells.push_back(screen.At(r, c));
    const int row = screen.Row(), col = screen.Col();
    const int top = screen.WindowTop(), bottom = screen.WindowBottom();
    const uint8_t attr = screen.Attr();
    screen.Resize(rows);
    for (int r = 1; r <= keep; ++r) {
        for (int c = 1; c <= screen.Cols(); ++c) {
            const Cell& cell = cells[static_cast<size_t>((r - 1) * screen.Cols() + (c - 1))];
            // The five bytes the model takes as controls cannot be put back as glyphs.
            if (cell.ch == 7 || cell.ch == 8 || cell.ch == 10 || cell.ch == 12 || cell.ch == 13)
                continue;
            screen.GotoRC(r, c);
            screen.SetColor(cell.attr & 0x0F, cell.attr >> 4);
            screen.Write(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
        }
    }
    screen.SetColor(attr & 0x0F, attr >> 4);
    screen.SetWindow(std::min(top, rows), std::min(bottom, rows));
    screen.GotoRC(std::min(row, rows), col);
}

// The longest single wait: a second while a watched file may change unseen, so that the
// change is found within a second; otherwise the node sleeps until there is something to do.
constexpr int kWaitWhileUnseenMs = 1000;
// How long --charset auto waits for the terminal's answer (a round trip over the network).
constexpr std::chrono::milliseconds kCharsetAnswerWait{1000};
constexpr int kLongestWaitMs = 60000;

std::string pendingNotice(const std::string& mxport) {
    try {
        return DescribePortChoice(ParsePortChoice(mxport));
    } catch (const RunError&) {
        return "MXPORT=" + mxport + " (not understood)";
    }
}

}  // namespace

/// The terminal the local screen is drawn on and the local keys come from.
class ConsoleTerminal {
public:
    ConsoleTerminal(int inFd, int outFd, bool ownsFd, int columns)
        : inFd(inFd),
          outFd(outFd),
          ownsFd(ownsFd),
          raw(std::make_unique<RawTerminal>(inFd)),
          renderer(outFd, columns) {}
    ~ConsoleTerminal() {
        raw.reset();
        if (ownsFd) ::close(inFd);
    }
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    int inFd, outFd;
    bool ownsFd;
    std::unique_ptr<RawTerminal> raw;
    ConsoleRenderer renderer;
};

LinuxPlatform::LinuxPlatform()
    : signals_(std::make_unique<SignalHandlers>()),
      port_(std::make_unique<PendingPort>(pendingNotice(getEnv("MXPORT")))),
      keyboard_(std::make_unique<NoKeyboard>()) {}

LinuxPlatform::~LinuxPlatform() {
    if (console_) {
        present();
        console_->renderer.Finish(screen_);
    }
    if (plainTextAtEnd_) {
        std::string text;
        for (char c : screen_.Text()) {
            if (c == '\n')
                text += '\n';
            else
                AppendUtf8(text, Cp437CodePoint(static_cast<uint8_t>(c)));
        }
        text += '\n';
        for (size_t done = 0; done < text.size();) {
            ssize_t n = ::write(1, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    keyboard_ = std::make_unique<NoKeyboard>();
    terminalKeyboard_ = nullptr;
    console_.reset();
    port_.reset();
    if (epollFd_ >= 0) ::close(epollFd_);
}

void LinuxPlatform::attachConsole(bool localMode) {
    if (console_) console_->renderer.Finish(screen_);
    unwatch(kKeyboard);
    keyboard_ = std::make_unique<NoKeyboard>();
    terminalKeyboard_ = nullptr;
    console_.reset();

    int inFd = 0, outFd = 1;
    bool owns = false;
    plainTextAtEnd_ = false;
    if (localMode && !isatty(outFd)) {
        plainTextAtEnd_ = true;
        return;
    }
    if (!localMode) {
        const std::string path = getEnv("MXCONSOLE");
        if (path.empty()) return;
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            reportError("MXCONSOLE=" + path + ": cannot open it (" + std::strerror(errno) +
                        "); the local screen is kept in memory only.");
            return;
        }
        if (!isatty(fd)) {
            ::close(fd);
            reportError("MXCONSOLE=" + path +
                        ": not a terminal; the local screen is kept in memory only.");
            return;
        }
        inFd = outFd = fd;
        owns = true;
    }
    TerminalSize size = terminalSize(outFd);
    if (size.rows == 0) size = terminalSize(inFd);
    console_ = std::make_unique<ConsoleTerminal>(inFd, outFd, owns, size.cols > 0 ? size.cols : 80);
    auto keyboard = std::make_unique<TerminalKeyboard>(inFd);
    terminalKeyboard_ = keyboard.get();
    keyboard_ = std::move(keyboard);
    if (size.rows > 0) resizeKeeping(screen_, std::clamp(size.rows, 2, 255));
    console_->renderer.Invalidate();
}

Port& LinuxPlatform::openPort(const PortSettings& settings) {
    unwatch(kPort);
    if (port_) port_->Close();
    streamPort_ = nullptr;
    hangupIsCarrierLoss_ = false;
    if (settings.port == 0) {
        port_ = std::make_unique<NullPort>();
        return *port_;
    }
    PortChoice choice = ChoosePort(getEnv("MXPORT"), settings.socketHandle);
    port_ = OpenPortChoice(choice, settings);
    streamPort_ = dynamic_cast<StreamPort*>(port_.get());
    // Written before every wait (and at close), so nothing the caller should see waits.
    if (streamPort_) {
        streamPort_->SetHoldOutput(true);
        streamPort_->SetCharset(settings.charset);
        if (settings.askCharset && settings.ansi) {
            const CharsetAnswer answer =
                AskCharset(*streamPort_, kCharsetAnswerWait, settings.charset);
            streamPort_->SetCharsetNote(answer.how);
        } else if (settings.askCharset) {
            streamPort_->SetCharsetNote("not asked: the caller's terminal has no ANSI");
        }
    }
    hangupIsCarrierLoss_ = choice.kind == PortChoice::Kind::Stdio;
    return *port_;
}

void LinuxPlatform::present() {
    if (console_) console_->renderer.Render(screen_);
}

int LinuxPlatform::screenRows() { return screen_.Rows(); }

bool LinuxPlatform::takeScreenResized() {
    const bool resized = screenResized_;
    screenResized_ = false;
    return resized;
}

// The screen model takes the terminal's new number of rows.  The newest text stays: when the
// screen shrinks, the text area first scrolls up as far as its cursor would fall off.
void LinuxPlatform::followTerminalSize() {
    if (!console_) return;
    const TerminalSize size = terminalSize(console_->outFd);
    if (size.rows <= 0) return;
    // A wider or narrower window: the renderer draws as much of the 80 columns as fit.
    if (size.cols > 0 && size.cols != console_->renderer.Columns()) {
        console_->renderer.SetColumns(size.cols);
        screenResized_ = true;
    }
    const int rows = std::clamp(size.rows, 2, 255);
    const int old = screen_.Rows();
    if (rows == old) return;
    const bool statusRow = screen_.WindowBottom() == old - 1;  // a status line holds the last row
    const int newBottom = statusRow ? rows - 1 : rows;
    if (rows < old && screen_.Row() > newBottom) {
        const int shift = screen_.Row() - newBottom;
        const int row = screen_.Row(), col = screen_.Col();
        screen_.GotoRC(screen_.WindowBottom(), 1);
        for (int i = 0; i < shift; ++i) screen_.Write("\n");
        screen_.GotoRC(row - shift, col);
    }
    const int row = screen_.Row(), col = screen_.Col();
    resizeKeeping(screen_, rows);
    if (rows > old && statusRow) {
        // The old status row is text area now: blank it.
        const uint8_t attr = screen_.Attr();
        screen_.SetColor(7, 0);
        screen_.GotoRC(old, 1);
        screen_.Write(std::string(static_cast<size_t>(screen_.Cols()), ' '));
        screen_.SetColor(attr & 0x0F, attr >> 4);
        screen_.GotoRC(row, col);
    }
    screen_.SetWindow(screen_.WindowTop(), newBottom);
    screen_.GotoRC(std::min(row, newBottom), col);
    console_->renderer.Invalidate();
    screenResized_ = true;
}

void LinuxPlatform::actOnSignals() {
    if (const int sig = TakeTerminateRequest())
        RaiseAbort(sig == SIGINT ? "SIGINT (an interrupt from the board or the local terminal)"
                                 : "SIGTERM (the board asked the door to end)");
    if (HangupSeen() && !hangupIsCarrierLoss_ && !hangupActedOn_) {
        hangupActedOn_ = true;
        RaiseAbort("SIGHUP (the terminal the door runs on hung up)");
    }
}

void LinuxPlatform::unwatch(Source source) {
    if (watched_[source].fd < 0) return;
    if (epollFd_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, watched_[source].fd, nullptr);
    watched_[source] = Wanted{};
}

bool LinuxPlatform::syncWaitSet(const Wanted (&want)[kSources]) {
    if (epollFailed_) return false;
    if (epollFd_ < 0) {
        epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
        if (epollFd_ < 0) {
            epollFailed_ = true;
            return false;
        }
    }
    for (int i = 0; i < kSources; ++i) {
        if (want[i].fd == watched_[i].fd && want[i].events == watched_[i].events) continue;
        epoll_event event{};
        event.events = want[i].events;
        event.data.u32 = static_cast<uint32_t>(i);
        if (want[i].fd >= 0 && want[i].fd == watched_[i].fd) {
            // The same descriptor waited on for something else now (output waiting or not).
            if (::epoll_ctl(epollFd_, EPOLL_CTL_MOD, want[i].fd, &event) == 0) {
                watched_[i] = want[i];
                continue;
            }
        }
        // A descriptor that went away (a lost connection) leaves the set; closing it may
        // already have taken it out, which is no error.
        unwatch(static_cast<Source>(i));
        if (want[i].fd < 0) continue;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, want[i].fd, &event) != 0) {
            // Not a descriptor epoll takes, or one shared by two sources: poll() from now on.
            epollFailed_ = true;
            return false;
        }
        watched_[i] = want[i];
    }
    return true;
}

bool LinuxPlatform::waitForSources(int ms, bool (&ready)[kSources]) {
    Wanted want[kSources] = {{port_->PollFd(), EPOLLIN},
                             {keyboard_->PollFd(), EPOLLIN},
                             {watch_.Fd(), EPOLLIN},
                             {SignalWakeFd(), EPOLLIN},
                             {streamPort_ ? streamPort_->OutputPollFd() : -1, EPOLLOUT}};
    // A connection read and written on one descriptor (a socket, a serial device) is one
    // entry that waits for both.
    if (want[kPortOut].fd >= 0 && want[kPortOut].fd == want[kPort].fd) {
        want[kPort].events |= EPOLLOUT;
        want[kPortOut] = Wanted{};
    }
    // Room for output alone is no input: a blocking descriptor must not be read for it.
    auto mark = [&](int source, uint32_t events) {
        if (source == kPortOut || (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) ready[source] = true;
    };
    if (syncWaitSet(want)) {
        epoll_event events[kSources];
        int n = ::epoll_wait(epollFd_, events, kSources, ms);
        for (int i = 0; i < n; ++i)
            if (events[i].data.u32 < kSources)
                mark(static_cast<int>(events[i].data.u32), events[i].events);
        return n >= 0;
    }
    pollfd fds[kSources];
    int sources[kSources];
    nfds_t count = 0;
    for (int i = 0; i < kSources; ++i) {
        if (want[i].fd < 0) continue;
        short events = 0;
        if (want[i].events & EPOLLIN) events |= POLLIN;
        if (want[i].events & EPOLLOUT) events |= POLLOUT;
        fds[count] = pollfd{want[i].fd, events, 0};
        sources[count++] = i;
    }
    int n = ::poll(fds, count, ms);
    for (nfds_t i = 0; n > 0 && i < count; ++i) {
        if (!fds[i].revents) continue;
        uint32_t events = 0;
        if (fds[i].revents & POLLIN) events |= EPOLLIN;
        if (fds[i].revents & POLLOUT) events |= EPOLLOUT;
        if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) events |= EPOLLHUP;
        mark(sources[i], events);
    }
    return n >= 0;
}

void LinuxPlatform::idle(uint32_t maxTicks) {
    // What the caller is to see goes out before the node waits: the prompt, a bell, a line.
    // A write that finds the carrier gone marks it lost; the next port call reports it.
    if (streamPort_) streamPort_->Flush();
    // A resized terminal: the model follows it, and this one wait ends at once so that the
    // program can draw its status line on the new last row before the screen is shown.
    if (TakeResize()) {
        followTerminalSize();
        if (screenResized_) return;
    }
    present();
    actOnSignals();
    if (maxTicks == 0) return;

    // Ticks to milliseconds, rounded up so the wait never ends before its tick; at most a
    // second while a watched file can change unseen (a share written from another machine).
    const uint64_t longest = watch_.SeesAll() ? kLongestWaitMs : kWaitWhileUnseenMs;
    int ms =
        static_cast<int>(std::min<uint64_t>(longest, (uint64_t{maxTicks} * 10000 + 181) / 182));
    // A lone ESC from either keyboard becomes the Escape key after a short pause: the wait
    // ends then, so that the key is taken without waiting for the next byte.
    for (int escape : {terminalKeyboard_ ? terminalKeyboard_->MsUntilExpire() : -1,
                       streamPort_ ? streamPort_->MsUntilExpire() : -1})
        if (escape >= 0) ms = std::min(ms, escape);
    // Output waiting for the caller is given up at its time-out: the wait ends then, so that
    // the visit learns of the lost carrier at once.
    if (streamPort_) {
        int giveUp = streamPort_->MsUntilOutputTimeout();
        if (giveUp >= 0) ms = std::min(ms, giveUp);
    }

    bool ready[kSources] = {};
    const bool looked = waitForSources(ms, ready);
    // What woke the wait is taken in now, so that input its caller leaves unread (a pause
    // that does not read keys) does not end every following wait at once.  A port the wait
    // found quiet is not asked again by the next look for a key.
    if (streamPort_) {
        if (ready[kPort])
            streamPort_->Pull(true);
        else if (looked)
            streamPort_->NoteQuiet();
        // Room for output that waited, or its time-out: either way the next write decides.
        if (streamPort_->HeldBytes() > 0) streamPort_->Flush();
    }
    if (ready[kKeyboard] && terminalKeyboard_) terminalKeyboard_->Pull();
    if (ready[kWatch]) {
        const FileWatch::Events events = watch_.Drain();
        if (events.changed) watchedChange_ = true;
        if (events.closed) closeSeen_ = true;
    }
    if (ready[kSignal]) DrainSignalWake();
    actOnSignals();
}

bool LinuxPlatform::takeWatchedChange() {
    if (!watch_.SeesAllChanges() || watch_.Fd() < 0) return true;
    const bool changed = watchedChange_;
    watchedChange_ = false;
    return changed;
}

void LinuxPlatform::flushOutput() {
    if (streamPort_) streamPort_->Flush();
    present();
}

void LinuxPlatform::watchFile(const std::string& path) {
    watchedChange_ = true;
    // Without a watch that sees every change, the once-a-second wake finds them.
    watch_.Add(path);
}

void LinuxPlatform::watchFiles(const std::vector<std::string>& paths) {
    watchedChange_ = true;
    watch_.Replace(paths);
}

void LinuxPlatform::watchForCloses(const std::string& path) {
    // Without a watch that sees every close, the once-a-second wake stands in for it.
    watch_.AddCloses(path);
}

bool LinuxPlatform::takeFileClosed() {
    if (!watch_.SeesAllCloses()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastCloseLook_ >= std::chrono::seconds(1)) {
            lastCloseLook_ = now;
            closeSeen_ = false;
            return true;
        }
    }
    const bool seen = closeSeen_;
    closeSeen_ = false;
    return seen;
}

std::string LinuxPlatform::getEnv(const std::string& name) { return EnvironmentValue(name); }

void LinuxPlatform::reportError(const std::string& text) {
    if (streamPort_) streamPort_->Flush();
    Platform::reportError(text);
}

void LinuxPlatform::beep() {
    if (!console_ || console_->renderer.Dead()) return;
    ssize_t ignored = ::write(console_->outFd, "\a", 1);
    (void)ignored;
}

}  // namespace mx
