#include "platform/linux_platform.h"

#include "platform/cp437.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console_renderer.h"
#include "platform/dos_files.h"
#include "platform/port_choice.h"
#include "platform/raw_terminal.h"
#include "platform/signals.h"
#include "platform/stream_port.h"
#include "platform/terminal_keyboard.h"
#include "startup/errors.h"

namespace mx {
namespace {

// The port before openPort: inert, but already naming the back end that will serve.
class PendingPort : public NullPort {
public:
    explicit PendingPort(std::string notice) : notice_(std::move(notice)) {}
    std::string Notice() const override { return notice_; }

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
    if (rows == screen.rows()) return;
    const int keep = std::min(rows, screen.rows());
    std::vector<Cell> cells;
    for (int r = 1; r <= keep; ++r)
        for (int c = 1; c <= screen.cols(); ++c) cells.push_back(screen.at(r, c));
    const int row = screen.row(), col = screen.col();
    const int top = screen.windowTop(), bottom = screen.windowBottom();
    const uint8_t attr = screen.attr();
    screen.Resize(rows);
    for (int r = 1; r <= keep; ++r) {
        for (int c = 1; c <= screen.cols(); ++c) {
            const Cell& cell = cells[static_cast<size_t>((r - 1) * screen.cols() + (c - 1))];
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
            if (c == '\n') text += '\n';
            else AppendUtf8(text, Cp437CodePoint(static_cast<uint8_t>(c)));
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
    if (inotifyFd_ >= 0) ::close(inotifyFd_);
}

void LinuxPlatform::attachConsole(bool localMode) {
    if (console_) console_->renderer.Finish(screen_);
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
    if (port_) port_->Close();
    streamPort_ = nullptr;
    hangupIsCarrierLoss_ = false;
    if (settings.port == 0) {
        port_ = std::make_unique<NullPort>();
        return *port_;
    }
    PortChoice choice = ParsePortChoice(getEnv("MXPORT"));
    port_ = OpenPortChoice(choice, settings);
    streamPort_ = dynamic_cast<StreamPort*>(port_.get());
    hangupIsCarrierLoss_ = choice.kind == PortChoice::Kind::Stdio;
    return *port_;
}

void LinuxPlatform::present() {
    if (console_) console_->renderer.Render(screen_);
}

int LinuxPlatform::screenRows() { return screen_.rows(); }

void LinuxPlatform::actOnSignals() {
    if (TakeTerminateRequest()) RaiseAbort();
    if (HangupSeen() && !hangupIsCarrierLoss_ && !hangupActedOn_) {
        hangupActedOn_ = true;
        RaiseAbort();
    }
}

void LinuxPlatform::idle(uint32_t maxTicks) {
    present();
    actOnSignals();
    if (maxTicks == 0) return;

    // Ticks to milliseconds, rounded up so the wait never ends before its tick; at most a
    // second, so changes no watch can see (a share written from another machine) arrive.
    int ms = static_cast<int>(std::min<uint64_t>(1000, (uint64_t{maxTicks} * 10000 + 181) / 182));
    if (terminalKeyboard_) {
        int escape = terminalKeyboard_->msUntilExpire();
        if (escape >= 0) ms = std::min(ms, escape);
    }

    enum Source { kPort, kKeyboard, kWatch, kSignal };
    pollfd fds[4];
    Source sources[4];
    int count = 0;
    auto add = [&](int fd, Source source) {
        if (fd < 0) return;
        fds[count] = pollfd{fd, POLLIN, 0};
        sources[count++] = source;
    };
    add(port_->PollFd(), kPort);
    add(keyboard_->PollFd(), kKeyboard);
    add(inotifyFd_, kWatch);
    add(SignalWakeFd(), kSignal);
    if (::poll(fds, static_cast<nfds_t>(count), ms) <= 0) {
        actOnSignals();
        return;
    }
    // What woke the wait is taken in now, so that input its caller leaves unread (a pause
    // that does not read keys) does not end every following wait at once.
    for (int i = 0; i < count; ++i) {
        if (!fds[i].revents) continue;
        switch (sources[i]) {
            case kPort:
                if (streamPort_) streamPort_->Pull();
                break;
            case kKeyboard:
                if (terminalKeyboard_) terminalKeyboard_->Pull();
                break;
            case kWatch: {
                alignas(inotify_event) char buffer[4096];
                while (::read(inotifyFd_, buffer, sizeof buffer) > 0) {
                }
                break;
            }
            case kSignal:
                DrainSignalWake();
                break;
        }
    }
    actOnSignals();
}

void LinuxPlatform::watchFile(const std::string& path) {
    if (inotifyFd_ < 0) inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) return;  // the once-a-second wake still sees every change
    ::inotify_add_watch(inotifyFd_, ResolvePath(path).c_str(), IN_MODIFY);
}

std::string LinuxPlatform::getEnv(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    return v ? v : "";
}

void LinuxPlatform::beep() {
    if (!console_ || console_->renderer.dead()) return;
    ssize_t ignored = ::write(console_->outFd, "\a", 1);
    (void)ignored;
}

}  // namespace mx
