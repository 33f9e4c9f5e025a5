/*
 * Opens a serial device, puts it in raw mode with the chosen framing, flow control and speed, and
 * hands its descriptor to StreamPort for reading and writing. When carrier is watched, the modem's
 * carrier line is sampled on entry to input and output calls, and a drop marks the port lost.
 * Close puts the saved terminal settings back.
 */
#include "platform/tty_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ground/errors.h"

namespace mx {
namespace {

struct RateSpeed {
    long rate;
    speed_t speed;
};
constexpr RateSpeed kRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

speed_t SpeedOfRate(long rate) {
    for (const RateSpeed& r : kRates)
        if (r.rate == rate) return r.speed;
    // 0 means the table has no such rate: 14400, for one, gives 0, and the constructor then leaves
    // the speed alone.
    return 0;
}

long RateOfSpeed(speed_t speed) {
    for (const RateSpeed& r : kRates)
        if (r.speed == speed) return r.rate;
    return 0;
}

TtyPort::TtyPort(const std::string& device, const PortSettings& settings)
    : StreamPort(-1, -1), device_(device) {
    // O_NONBLOCK keeps the open from waiting for carrier and gives the base writeSome the
    // non-blocking descriptor it needs; O_NOCTTY keeps the line from becoming the controlling
    // terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw RunError(kErrFileNotFound, "MXPORT=" + device + ": the device cannot be opened (" +
                                             std::strerror(errno) + "). Murmurix ends.");
    }
    // Fills saved_ for Close. A constructor that throws does not run its own destructor, so this
    // path closes fd itself.
    if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) {
        ::close(fd);
        throw RunError(kErrBadPortChoice,
                       "MXPORT=" + device + ": not a serial device or terminal. Murmurix ends.");
    }
    termios t = saved_;
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
    // The size bits are a field, not single flags, so CSIZE had to be cleared first. CLOCAL makes
    // the driver ignore the modem lines, which leaves noticing a lost carrier to checkCarrier.
    t.c_cflag |= (settings.dataBits == 7 ? CS7 : CS8) | CREAD | CLOCAL;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    if (settings.handshake == 1 || settings.handshake == 3) t.c_iflag |= IXON | IXOFF;
    if (settings.handshake == 2 || settings.handshake == 3) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // A rate of 0, or one the device has no setting for, keeps the line's rate.
    if (speed_t speed = SpeedOfRate(settings.baud); speed != 0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    tcsetattr(fd, TCSANOW, &t);
    // tcsetattr reports success if even one change took effect, so the rate shown is read back
    // from the device.
    termios now{};
    long rate = tcgetattr(fd, &now) == 0 ? RateOfSpeed(cfgetospeed(&now)) : 0;
    const std::string at = rate > 0 ? " at " + std::to_string(rate) : std::string();
    notice_ = device + at;
    // The device's own name, as the caller's terminal program names the line: ttyS0.
    const size_t slash = device.rfind('/');
    callerWords_ =
        "serial " + (slash == std::string::npos ? device : device.substr(slash + 1)) + at;
    inFd_ = outFd_ = fd;
    open_ = true;
}

TtyPort::~TtyPort() { Close(); }

void TtyPort::checkCarrier() {
    if (!watchCarrier_ || !open_ || CarrierLost()) return;
    int lines = 0;
    // No modem-control lines (a pseudo-terminal): nothing to watch.
    if (::ioctl(inFd_, TIOCMGET, &lines) == 0 && !(lines & TIOCM_CAR)) markLost();
}

bool TtyPort::CharsWaiting() {
    checkCarrier();
    return StreamPort::CharsWaiting();
}

uint8_t TtyPort::ReadChar() {
    checkCarrier();
    return StreamPort::ReadChar();
}

void TtyPort::SendText(std::string_view bytes) {
    checkCarrier();
    StreamPort::SendText(bytes);
}

void TtyPort::SetDtr(bool on) {
    if (!open_) return;
    // Dropping DTR can end the call, so held text goes first; what is still held after two seconds
    // is discarded.
    Drain(std::chrono::milliseconds(2000));
    int dtr = TIOCM_DTR;
    // Fails on a device without modem-control lines; there is no line to drop then.
    ::ioctl(inFd_, on ? TIOCMBIS : TIOCMBIC, &dtr);
}

void TtyPort::Close() {
    if (!open_) return;
    Drain(kCloseDrain);
    termios restore = saved_;
    // Closing must not hang up the call the board still holds.
    restore.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    tcsetattr(inFd_, TCSANOW, &restore);
    ::close(inFd_);
    // With open_ false, a second Close, such as the destructor's, does nothing.
    inFd_ = outFd_ = -1;
    open_ = false;
}

}  // namespace mx
