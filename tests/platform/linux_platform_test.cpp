#include "platform/linux_platform.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <span>
#include <thread>

#include "ground/errors.h"
#include "platform/dos_files.h"
#include "pty_pair.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"
#include "utf8_terminal.h"

namespace mx {
namespace {

using test::contains;
using test::PtyPair;

// Sets an environment variable for one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

int abortCode(const std::function<void()>& body, std::string* why = nullptr) {
    try {
        body();
    } catch (const RunError& e) {
        if (why) *why = e.what();
        return e.code;
    }
    return 0;
}

PortSettings remote() {
    PortSettings s;
    s.port = 1;
    s.baud = 38400;
    return s;
}

// Runs `child` in a process whose stdin and stdout are a new pseudo-terminal; the caller
// gets the master side.  The child's return value is its exit code.
pid_t onPty(int& master, const std::function<int()>& child) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) _exit(child());
    return pid;
}

// The exit code, or -1 when the child had to be killed after the guard time.
int waitExit(pid_t pid, std::chrono::seconds guard = std::chrono::seconds(10)) {
    int status = 0;
    auto end = std::chrono::steady_clock::now() + guard;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(LinuxPlatform, TermAndIntEndTheVisitThroughTheCleanAbort) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        LinuxPlatform p;
        ::raise(sig);
        std::string why;
        EXPECT_EQ(255, abortCode([&] { p.idle(18); }, &why));
        EXPECT_EQ(0u, why.find(sig == SIGTERM ? "SIGTERM" : "SIGINT")) << why;  // for the log
        EXPECT_EQ(0, abortCode([&] { p.idle(0); }));  // taken once: the clean-up can wait
        // A signal in the middle of a wait ends it.
        std::thread sender([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ::kill(::getpid(), SIGTERM);
        });
        int code = 0;
        for (int i = 0; i < 20 && code == 0; ++i) code = abortCode([&] { p.idle(18); });
        sender.join();
        EXPECT_EQ(255, code);
    }
}

// A file-size limit makes the write that passes it fail; it does not kill the node.
TEST(LinuxPlatform, AFileSizeLimitIsAnErrorNotADeath) {
    struct sigaction before {};
    ::sigaction(SIGXFSZ, nullptr, &before);
    {
        LinuxPlatform p;
        struct sigaction now {};
        ::sigaction(SIGXFSZ, nullptr, &now);
        EXPECT_EQ(SIG_IGN, now.sa_handler);
    }
    struct sigaction after {};
    ::sigaction(SIGXFSZ, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

TEST(LinuxPlatform, HangupEndsTheVisitUnlessItIsCarrierLoss) {
    LinuxPlatform p;
    ::raise(SIGHUP);
    EXPECT_EQ(255, abortCode([&] { p.idle(1); }));
    EXPECT_EQ(0, abortCode([&] { p.idle(1); }));
}

TEST(LinuxPlatform, PortChosenByMxport) {
    {
        ScopedEnv env("MXPORT", "socket:7");
        LinuxPlatform p;
        EXPECT_EQ("telnet socket 7", p.port().Notice());  // before open: what will serve
        EXPECT_EQ("Local console (no port)", p.openPort(PortSettings{}).Notice());
    }
    {
        ScopedEnv env("MXPORT", "com2");
        LinuxPlatform p;
        EXPECT_EQ("MXPORT=com2 (not understood)", p.port().Notice());
        EXPECT_EQ(52, abortCode([&] { p.openPort(remote()); }));
    }
    {
        int pair[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
        ScopedEnv env("MXPORT", "socket:" + std::to_string(pair[0]));
        LinuxPlatform p;
        Port& port = p.openPort(remote());
        EXPECT_EQ("telnet socket " + std::to_string(pair[0]), port.Notice());
        EXPECT_EQ(&port, &p.port());
        ::close(pair[0]);
        ::close(pair[1]);
    }
    {
        PtyPair pty;
        ScopedEnv env("MXPORT", pty.slavePath);
        LinuxPlatform p;
        EXPECT_EQ(pty.slavePath + " at 38400", p.openPort(remote()).Notice());
    }
}

TEST(LinuxPlatform, CallerInputEndsTheWait) {
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    ScopedEnv env("MXPORT", "socket:" + std::to_string(pair[0]));
    LinuxPlatform p;
    p.openPort(remote());
    // Five waits of a second each, each ended by a key typed while it waits: together they
    // take a fraction of their five seconds.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(1, ::write(pair[1], "k", 1));
        });
        p.idle(18);
        typist.join();
        EXPECT_EQ('k', p.port().ReadChar());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(LinuxPlatform, InputLeftUnreadDoesNotTurnWaitsIntoSpinning) {
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
    ScopedEnv env("MXPORT", "socket:" + std::to_string(pair[0]));
    LinuxPlatform p;
    p.openPort(remote());
    ASSERT_EQ(1, ::write(pair[1], "k", 1));
    p.idle(18);  // new input: returns at once
    // A one-second pause with that key still unread really waits its ticks.
    uint32_t start = p.clock().Ticks();
    for (int i = 0; i < 3; ++i) p.idle(1);
    EXPECT_GE(ElapsedTicks(p.clock().Ticks(), start), 2);
    EXPECT_EQ('k', p.port().ReadChar());
    ::close(pair[0]);
    ::close(pair[1]);
}

TEST(LinuxPlatform, ChangeOfAWatchedFileEndsTheWait) {
    test::TempDir dir;
    dir.write("MURMURIX.MSG", "");
    LinuxPlatform p;
    p.watchFile(dir.file("MURMURIX.MSG"));
    // Five waits of a second each, each preceded by another node's append: the change ends
    // every one of them, so together they take a fraction of their five seconds.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        std::ofstream(dir.file("MURMURIX.MSG"), std::ios::app) << "record";
        p.idle(18);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// The message ring's protocol: the record goes in without waking anybody, the head written
// after it wakes the readers once.  A node's own write does not wake it, but its next look
// at the ring still reads the head, as another node may have written at the same moment.
TEST(LinuxPlatform, OnlyTheWriteThatCompletesARecordIsAChange) {
    test::TempDir dir;
    dir.write("MURMURIX.MSG", std::string(1024, '\0'));
    SharedFile writer, reader;
    writer.Open(dir.file("MURMURIX.MSG"), OpenMode::ReadWrite);
    reader.Open(dir.file("MURMURIX.MSG"), OpenMode::Read);
    LinuxPlatform p;
    p.watchFile(dir.file("MURMURIX.MSG"));
    EXPECT_TRUE(p.takeWatchedChange());  // nothing is known of the file yet
    EXPECT_FALSE(p.takeWatchedChange());

    const std::string record = "a record in place";
    writer.WriteInPlace(256,
                        std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
    std::string got(record.size(), '\0');
    reader.ReadAt(256, std::span(reinterpret_cast<uint8_t*>(got.data()), got.size()));
    EXPECT_EQ(record, got);                   // another open sees it at once
    std::string mapped(record.size(), '\0');  // and so does its read through the mapping
    reader.ReadInPlace(256, std::span(reinterpret_cast<uint8_t*>(mapped.data()), mapped.size()));
    EXPECT_EQ(record, mapped);
    p.idle(1);  // a tick: no change ends it early, and none is seen
    EXPECT_FALSE(p.takeWatchedChange());

    writer.WriteAt(0, std::string_view("head"));
    auto start = std::chrono::steady_clock::now();
    p.idle(18);  // the head's write ends the wait at once
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(p.takeWatchedChange());
    std::string head(4, '\0');  // a write call is read through the mapping too
    reader.ReadInPlace(0, std::span(reinterpret_cast<uint8_t*>(head.data()), head.size()));
    EXPECT_EQ("head", head);

    // A range past the end of the file is written as any write: the file grows.
    writer.WriteInPlace(1020,
                        std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size()));
    EXPECT_EQ(1020 + static_cast<int64_t>(record.size()), reader.Length());
    std::string past(record.size(), '\0');  // read past the first mapping: mapped anew
    EXPECT_EQ(
        record.size(),
        reader.ReadInPlace(1020, std::span(reinterpret_cast<uint8_t*>(past.data()), past.size())));
    EXPECT_EQ(record, past);
}

#ifdef MX_HAVE_VTERM
TEST(LinuxPlatform, ConsoleNamedByMxconsoleMirrorsTheScreenAndReadsKeys) {
    PtyPair pty(30, 80);
    termios before{};
    tcgetattr(pty.slave, &before);
    test::Terminal term(30, 80);
    {
        ScopedEnv env("MXCONSOLE", pty.slavePath);
        LinuxPlatform p;
        p.screen().Write("written before the console came");
        p.attachConsole(false);
        EXPECT_EQ(30, p.screenRows());
        EXPECT_EQ(30, p.screen().Rows());
        termios raw{};
        tcgetattr(pty.slave, &raw);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON));

        p.screen().NewLine();
        p.screen().SetColor(14, 1);
        p.screen().Write("\x01 Hello \xb3 sysop");
        p.present();
        term.Feed(pty.readUntil(contains("sysop")));
        EXPECT_EQ("written before the console came", term.rowText(1));
        EXPECT_EQ("\u263A Hello \u2502 sysop", term.rowText(2));
        EXPECT_TRUE(term.Shows(p.screen()));

        pty.type("\x1b[21~q\xc3\xa9");
        std::string keys;
        for (int i = 0; i < 100 && keys.size() < 4; ++i) {
            p.idle(1);
            keys += p.keyboard().ReadKey();
        }
        EXPECT_EQ(std::string("\0\x44q\x82", 4), keys);
    }
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
}
#endif

#ifdef MX_HAVE_VTERM
// The sysop resizes the console's window: the screen model follows, the newest text stays
// visible, and the program is told once, so that it draws the status line on its new row.
TEST(LinuxPlatform, AResizedConsoleIsFollowed) {
    PtyPair pty(30, 80);
    ScopedEnv env("MXCONSOLE", pty.slavePath);
    LinuxPlatform p;
    p.attachConsole(false);
    ScreenModel& screen = p.screen();
    screen.SetWindow(1, 29);  // a status line on row 30
    for (int i = 1; i <= 40; ++i) {
        screen.Write("line " + std::to_string(i));
        screen.NewLine();
    }
    screen.Write("typing");
    EXPECT_FALSE(p.takeScreenResized());

    winsize smaller{};
    smaller.ws_row = 20;
    smaller.ws_col = 80;
    ASSERT_EQ(0, ioctl(pty.master, TIOCSWINSZ, &smaller));
    ::raise(SIGWINCH);  // what the kernel sends the terminal's foreground processes
    for (int i = 0; i < 50 && screen.Rows() == 30; ++i) p.idle(1);
    EXPECT_EQ(20, p.screenRows());
    EXPECT_EQ(19, screen.WindowBottom());
    EXPECT_EQ("typing", screen.RowText(screen.Row()));
    EXPECT_EQ(19, screen.Row());
    EXPECT_EQ("line 40", screen.RowText(18));
    EXPECT_TRUE(p.takeScreenResized());
    EXPECT_FALSE(p.takeScreenResized());  // told once

    winsize larger{};
    larger.ws_row = 24;
    larger.ws_col = 80;
    ASSERT_EQ(0, ioctl(pty.master, TIOCSWINSZ, &larger));
    ::raise(SIGWINCH);
    for (int i = 0; i < 50 && screen.Rows() == 20; ++i) p.idle(1);
    EXPECT_EQ(24, p.screenRows());
    EXPECT_EQ(23, screen.WindowBottom());
    EXPECT_EQ("", screen.RowText(20));  // the old status row is text area, blank
    EXPECT_TRUE(p.takeScreenResized());
}

// A console that started narrow and grows shows the whole 80 columns from then on.
TEST(LinuxPlatform, AConsoleThatGrowsWiderShowsEveryColumn) {
    PtyPair pty(25, 60);
    ScopedEnv env("MXCONSOLE", pty.slavePath);
    LinuxPlatform p;
    p.attachConsole(false);
    const std::string row(79, 'x');
    p.screen().Write(row + "!");
    p.present();
    test::Terminal term(25, 100);
    term.Feed(pty.readUntil(contains("xxx")));
    winsize wider{};
    wider.ws_row = 25;
    wider.ws_col = 100;
    ASSERT_EQ(0, ioctl(pty.master, TIOCSWINSZ, &wider));
    ::raise(SIGWINCH);
    bool resized = false;
    for (int i = 0; i < 50 && !resized; ++i) {
        p.idle(1);
        resized = p.takeScreenResized();
    }
    EXPECT_TRUE(resized);
    p.present();
    term.Feed(pty.readUntil(contains("!")));
    EXPECT_EQ(row + "!", term.rowText(1));
}
#else
// The two console tests above are built only with libvterm; without it this one stands for
// them.
TEST(LinuxPlatform, ConsoleTestsNeedTheTerminalEmulator) { MX_REQUIRE_VTERM(); }
#endif

TEST(LinuxPlatform, ConsoleThatCannotBeOpenedLeavesTheScreenInMemory) {
    ScopedEnv env("MXCONSOLE", "/dev/no-such-console");
    LinuxPlatform p;
    testing::internal::CaptureStderr();
    p.attachConsole(false);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("MXCONSOLE=/dev/no-such-console")) << said;
    EXPECT_NE(std::string::npos, said.find("kept in memory only")) << said;
    EXPECT_EQ(25, p.screenRows());
    p.present();
}

// The caller on the node's standard input and output: keys in, echo out, and the terminal
// closing ends the visit as carrier loss.
TEST(LinuxPlatform, StdioCallerOnAPseudoTerminal) {
    int master = -1;
    pid_t pid = onPty(master, [] {
        LinuxPlatform p;
        Port& port = p.openPort(remote());
        port.SendText("READY\r\n");
        for (int pass = 0; pass < 200; ++pass) {
            p.idle(18);
            while (port.CharsWaiting()) {
                std::string key(1, static_cast<char>(port.ReadChar()));
                port.SendText(key == "\r" ? "<CR>" : key);
            }
            if (port.CarrierLost()) return 42;
        }
        return 1;
    });
    ASSERT_GT(pid, 0);
    ASSERT_NE(std::string::npos,
              PtyPair::readFd(master, contains("READY"), std::chrono::seconds(5)).find("READY"));
    ASSERT_EQ(5, ::write(master, "ab\r\n", 4) + 1);
    std::string echo = PtyPair::readFd(master, contains("<CR>"), std::chrono::seconds(5));
    EXPECT_EQ("ab<CR>", echo);  // raw: no local echo, Enter folded to one CR
    ::close(master);
    EXPECT_EQ(42, waitExit(pid));
}

// Whatever way the program leaves, the caller's terminal is put back as it was found.
TEST(LinuxPlatform, TerminalRestoredOnEveryWayOut) {
    struct Case {
        const char* name;
        int exitCode;
        std::function<int()> child;
    };
    const Case cases[] = {
        {"clean abort after SIGTERM", 55,
         [] {
             LinuxPlatform p;
             p.openPort(remote()).SendText("READY\r\n");
             try {
                 for (int i = 0; i < 100; ++i) p.idle(18);
             } catch (const RunError& e) {
                 return e.code == 255 ? 55 : 1;
             }
             return 1;
         }},
        {"exit without unwinding", 3,
         [] {
             auto* p = new LinuxPlatform;  // never destroyed
             Port& port = p->openPort(remote());
             port.SendText("READY\r\n");
             for (int i = 0; i < 100 && !port.CharsWaiting(); ++i) p->idle(18);
             std::exit(3);
             return 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int master = -1;
        pid_t pid = onPty(master, c.child);
        ASSERT_GT(pid, 0);
        PtyPair::readFd(master, contains("READY"), std::chrono::seconds(5));
        termios during{};
        tcgetattr(master, &during);
        EXPECT_FALSE(during.c_lflag & ECHO);
        if (c.exitCode == 55)
            ::kill(pid, SIGTERM);
        else
            ASSERT_EQ(1, ::write(master, "x", 1));
        EXPECT_EQ(c.exitCode, waitExit(pid));
        termios after{};
        tcgetattr(master, &after);
        EXPECT_TRUE(after.c_lflag & ECHO);
        EXPECT_TRUE(after.c_lflag & ICANON);
        EXPECT_TRUE(after.c_oflag & OPOST);
        ::close(master);
    }
}

}  // namespace mx
