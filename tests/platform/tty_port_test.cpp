/*
 * Runs TtyPort against a pseudo-terminal, so no serial hardware is needed. The port opens the
 * slave by its path while the test keeps its own descriptor on the same line. Terminal settings
 * belong to the line and not to a descriptor, so tcgetattr on pty.slave shows what the port has
 * set or put back.
 */
#include "platform/tty_port.h"

#include <gtest/gtest.h>

#include <thread>

#include "ground/errors.h"
#include "port_input.h"
#include "pty_pair.h"

namespace mx {
namespace {

using test::atLeast;
using test::PtyPair;
using test::receive;

PortSettings settings(int32_t baud, int dataBits, int handshake) {
    PortSettings s;
    s.port = 1;
    s.baud = baud;
    s.dataBits = dataBits;
    s.handshake = handshake;
    return s;
}

}  // namespace

TEST(TtyPort, LineSettingsFromThePortSettings) {
    struct Case {
        int32_t baud;
        int bits;
        int handshake;
        speed_t speed;
        tcflag_t size;
        bool xonxoff;
        bool rtscts;
    };
    // Handshake acts as two bits: 1 turns on XON/XOFF and 2 turns on RTS/CTS, so 3 expects both
    // and 0 neither.
    const Case cases[] = {
        {38400, 8, 0, B38400, CS8, false, false},
        {19200, 7, 1, B19200, CS7, true, false},
        {115200, 8, 2, B115200, CS8, false, true},
        {57600, 8, 3, B57600, CS8, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        PtyPair pty;
        TtyPort port(pty.slavePath, settings(c.baud, c.bits, c.handshake));
        termios t{};
        ASSERT_EQ(0, tcgetattr(pty.slave, &t));
        EXPECT_EQ(c.speed, cfgetospeed(&t));
        // A pseudo-terminal always keeps 8 data bits, whatever it is asked for.
        if (c.size == CS8) {
            EXPECT_EQ(c.size, t.c_cflag & CSIZE);
        }
        EXPECT_EQ(c.xonxoff, (t.c_iflag & IXON) != 0);
        EXPECT_EQ(c.xonxoff, (t.c_iflag & IXOFF) != 0);
        EXPECT_EQ(c.rtscts, (t.c_cflag & CRTSCTS) != 0);
        // Without ICANON bytes arrive at once instead of line by line, and without ISIG a Ctrl-C
        // is data, not a signal.
        EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG));
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_FALSE(t.c_cflag & (PARENB | HUPCL));
        EXPECT_EQ(pty.slavePath + " at " + std::to_string(c.baud), port.Notice());
        // The caller's words: the line's own name, as in "serial ttyS0 at 38400".
        const std::string line = pty.slavePath.substr(pty.slavePath.rfind('/') + 1);
        EXPECT_EQ("serial " + line + " at " + std::to_string(c.baud), port.CallerWords());
    }
}

TEST(TtyPort, RateZeroOrUnknownKeepsTheLinesRate) {
    PtyPair pty;
    termios t{};
    tcgetattr(pty.slave, &t);
    // The line is put at 9600 beforehand, so the 9600 in the notice must come from the line: 12345
    // matches no termios speed constant, and 0 names no rate to set.
    cfsetospeed(&t, B9600);
    cfsetispeed(&t, B9600);
    tcsetattr(pty.slave, TCSANOW, &t);
    for (int32_t baud : {0, 12345}) {
        TtyPort port(pty.slavePath, settings(baud, 8, 0));
        EXPECT_EQ(pty.slavePath + " at 9600", port.Notice());
    }
}

TEST(TtyPort, WithoutModemLinesTheBackEndStillWorks) {
    PtyPair pty;
    TtyPort port(pty.slavePath, settings(38400, 8, 2));
    port.SetCarrierWatch(2);
    port.SetDtr(false);  // no DTR on a pseudo-terminal: nothing happens, nothing breaks
    port.SetDtr(true);
    pty.type("hello\r\n");
    EXPECT_EQ("hello\r", receive(port, 6));
    port.SendText("\xb3 ok\r\n");
    // Six bytes: 0xB3, space, o, k, CR, LF. Output processing could turn the LF into CR LF, which
    // would fail here.
    EXPECT_EQ("\xb3 ok\r\n", pty.readUntil(atLeast(6)));
    EXPECT_FALSE(port.CarrierLost());
}

TEST(TtyPort, CloseRestoresTheSettingsFound) {
    PtyPair pty;
    termios before{};
    tcgetattr(pty.slave, &before);
    {
        TtyPort port(pty.slavePath, settings(38400, 7, 3));
        port.Close();
        port.Close();  // twice is harmless
    }
    termios after{};
    tcgetattr(pty.slave, &after);
    EXPECT_EQ(before.c_iflag, after.c_iflag);
    EXPECT_EQ(before.c_oflag, after.c_oflag);
    EXPECT_EQ(before.c_lflag, after.c_lflag);
    // HUPCL is masked out of the old value only, so it must be clear after the close even if the
    // line had it set; the other control flags must match.
    EXPECT_EQ(before.c_cflag & ~static_cast<tcflag_t>(HUPCL), after.c_cflag);
    EXPECT_EQ(cfgetospeed(&before), cfgetospeed(&after));
}

TEST(TtyPort, FarSideGoneIsCarrierLoss) {
    PtyPair pty;
    TtyPort port(pty.slavePath, settings(38400, 8, 0));
    pty.closeMaster();
    // The loss is reported although this test never calls SetCarrierWatch.
    EXPECT_FALSE(port.CharsWaiting());
    EXPECT_TRUE(port.CarrierLost());
}

TEST(TtyPort, DeviceThatCannotServe) {
    try {
        TtyPort port("/dev/no-such-tty", settings(38400, 8, 0));
        ADD_FAILURE() << "opened";
    } catch (const RunError& e) {
        EXPECT_EQ(53, e.code);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("/dev/no-such-tty"));
    }
    try {
        // /dev/null opens but is no terminal, hence 52 here against 53 for the path that does not
        // exist.
        TtyPort port("/dev/null", settings(38400, 8, 0));
        ADD_FAILURE() << "opened";
    } catch (const RunError& e) {
        EXPECT_EQ(52, e.code);
        EXPECT_NE(std::string::npos, std::string(e.what()).find("not a serial device"));
    }
}

}  // namespace mx
