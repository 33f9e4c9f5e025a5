#include "platform/stdio_port.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "platform/signals.h"
#include "port_input.h"
#include "pty_pair.h"

namespace mx {
namespace {

using test::atLeast;
using test::contains;
using test::PtyPair;
using test::receive;

}  // namespace

TEST(StdioPort, RawModeForTheVisitRestoredAtClose) {
    PtyPair pty;
    termios before{};
    tcgetattr(pty.slave, &before);
    ASSERT_TRUE(before.c_lflag & ECHO);
    {
        StdioPort port(pty.slave, pty.slave);
        termios raw{};
        tcgetattr(pty.slave, &raw);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));
        EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON | ISTRIP));
        EXPECT_FALSE(raw.c_oflag & OPOST);
        EXPECT_EQ(static_cast<tcflag_t>(CS8), raw.c_cflag & CSIZE);
        port.Close();
        termios after{};
        tcgetattr(pty.slave, &after);
        EXPECT_EQ(before.c_lflag, after.c_lflag);
        EXPECT_EQ(before.c_oflag, after.c_oflag);
        EXPECT_EQ(before.c_iflag, after.c_iflag);
        // The destructor after Close has nothing left to undo.
    }
    termios last{};
    tcgetattr(pty.slave, &last);
    EXPECT_EQ(before.c_lflag, last.c_lflag);
}

TEST(StdioPort, EightBitCleanBothWaysWithEnterFolded) {
    PtyPair pty;
    StdioPort port(pty.slave, pty.slave);
    std::string all, keys;
    for (int b = 1; b < 256; ++b) {
        if (b == '\r') continue;
        all += static_cast<char>(b);
        // A lone LF is Enter, DEL the Backspace key; the ESC before 28 starts no sequence.
        if (b != 27) keys += b == '\n' ? '\r' : b == 127 ? '\b' : static_cast<char>(b);
    }
    pty.type(all);
    EXPECT_EQ(keys, receive(port, keys.size()));  // ^C, ^S, ^Q and high bytes included

    pty.type("hi\r\nyo\r");
    pty.type(std::string("x\r\0", 3));
    EXPECT_EQ("hi\ryo\rx\r", receive(port, 8));
    EXPECT_FALSE(port.CharsWaiting());
    EXPECT_EQ(0, port.ReadChar());

    port.SendText("line\nnext\r\n\xb3\xff");
    EXPECT_EQ("line\nnext\r\n\xb3\xff", pty.readUntil(atLeast(13)));  // no LF to CR LF
    EXPECT_FALSE(port.CarrierLost());
}

TEST(StdioPort, KeysAndCharactersOfAUtf8Terminal) {
    PtyPair pty;
    StdioPort port(pty.slave, pty.slave);
    port.SetCharset(Charset::Utf8);
    // Keys come decoded, whole; a character is the PC's, whatever pieces it came in.
    pty.type("\x1b[A\x1bOP\x1b[3~caf\xc3");
    pty.type("\xa9\xe2\x80\x9c!\xe2\x80\x9d");
    const std::string want =
        ExtendedKey(kScanUp) + ExtendedKey(kScanF1) + ExtendedKey(kScanDelete) + "caf\x82\"!\"";
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (got.size() < want.size() && std::chrono::steady_clock::now() < end) {
        std::string key = port.ReadKey();
        if (key.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        got += key;
    }
    EXPECT_EQ(want, got);
    // The PC's text goes out as UTF-8; the controls and sequences a terminal acts on pass.
    port.SendText("\x1b[1;37m\xc9\xcd\xbb caf\x82\r\n");
    EXPECT_EQ("\x1b[1;37m\u2554\u2550\u2557 caf\u00e9\r\n", pty.readUntil(contains("\r\n")));
}

TEST(StdioPort, TheTerminalsRowsAsTheyAreNow) {
    PtyPair pty(30, 100);
    StdioPort port(pty.slave, pty.slave);
    EXPECT_EQ(30, port.CallerRows());
    winsize ws{};
    ws.ws_row = 48;
    ws.ws_col = 120;
    ASSERT_EQ(0, ioctl(pty.master, TIOCSWINSZ, &ws));  // the caller resizes the window
    EXPECT_EQ(48, port.CallerRows());
}

TEST(StdioPort, FlushInputDiscardsWhatCame) {
    PtyPair pty;
    StdioPort port(pty.slave, pty.slave);
    pty.type("typed ahead");
    ASSERT_TRUE(test::waitForQueued(pty.slave, 11));  // all of it has reached the line
    port.FlushInput();
    EXPECT_FALSE(port.CharsWaiting());
}

TEST(StdioPort, HangUpWhileWaiting) {
    PtyPair pty;
    StdioPort port(pty.slave, pty.slave);
    EXPECT_GE(port.PollFd(), 0);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.closeMaster();
    });
    // Waiting for a key as GetKey does; the hang-up ends the wait.
    for (int i = 0; i < 5000 && !port.CarrierLost(); ++i) {
        EXPECT_FALSE(port.CharsWaiting());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closer.join();
    EXPECT_TRUE(port.CarrierLost());
    EXPECT_EQ(-1, port.PollFd());  // nothing left to wait on: no spinning on a dead line
    port.SendText("dropped");      // and no error
}

TEST(StdioPort, HangUpWhileSending) {
    PtyPair pty;
    StdioPort port(pty.slave, pty.slave);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.closeMaster();
    });
    // More than a terminal buffers: the rest waits, and a later write finds the far side gone.
    std::string big(1 << 20, 'x');
    port.SendText(big);
    closer.join();
    for (int i = 0; i < 200 && !port.CarrierLost(); ++i) {
        port.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(port.CarrierLost());
}

TEST(StdioPort, PipesEndOfFileAndBrokenPipe) {
    SignalHandlers handlers;  // SIGPIPE ignored, as in the program
    int in[2], out[2];
    ASSERT_EQ(0, pipe(in));
    ASSERT_EQ(0, pipe(out));
    {
        StdioPort port(in[0], out[1]);
        ::close(out[0]);
        port.SendText("nobody reads");
        EXPECT_TRUE(port.CarrierLost());
    }
    ::close(out[1]);
    int out2[2];
    ASSERT_EQ(0, pipe(out2));
    {
        StdioPort port(in[0], out2[1]);
        ssize_t w = ::write(in[1], "q", 1);
        ASSERT_EQ(1, w);
        ::close(in[1]);
        EXPECT_EQ('q', port.ReadChar());
        EXPECT_FALSE(port.CharsWaiting());
        EXPECT_TRUE(port.CarrierLost());
    }
    ::close(in[0]);
    ::close(out2[0]);
    ::close(out2[1]);
}

TEST(StdioPort, SighupIsCarrierLoss) {
    PtyPair pty;
    SignalHandlers handlers;
    StdioPort port(pty.slave, pty.slave);
    EXPECT_FALSE(port.CarrierLost());
    ::raise(SIGHUP);
    EXPECT_TRUE(port.CarrierLost());
}

TEST(StdioPort, DroppingDtrEndsTheConnectionsUse) {
    PtyPair pty;
    StdioPort port(pty.slave, pty.slave);
    port.SetDtr(false);
    port.SetDtr(true);  // there is no modem to bring back
    port.SendText("after");
    pty.type("k");
    ASSERT_TRUE(test::waitForQueued(pty.slave, 1));  // the key is there to be read
    EXPECT_FALSE(port.CharsWaiting());
    EXPECT_TRUE(port.CarrierLost());
    // The terminal keeps the order of what is written to it: a marker written behind the
    // port's back comes first only when the port sent nothing.
    ASSERT_EQ(6, ::write(pty.slave, "marker", 6));
    EXPECT_EQ("marker", pty.readUntil(contains("marker")));
}

}  // namespace mx
