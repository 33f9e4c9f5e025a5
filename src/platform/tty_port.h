#pragma once
// The caller on a serial device (MXPORT=/dev/ttyS1): termios raw mode at the port rate and
// data bits, flow control none, XON/XOFF, CTS/RTS or both, DTR through the modem-control
// lines, and carrier detect watched once carrier watching is armed.  The settings found at
// open are put back at close, with hang-up-on-close off so the call stays up for the board.
// Devices without modem-control lines (a pseudo-terminal) work; DTR and carrier detect are
// then simply not there.
#include <termios.h>

#include <string>

#include "platform/stream_port.h"

namespace mx {

class TtyPort : public StreamPort {
public:
    /// Throws RunError naming the device when it cannot be opened or is not a terminal.
    TtyPort(const std::string& device, const PortSettings& settings);
    ~TtyPort() override;

    bool CharsWaiting() override;
    uint8_t ReadChar() override;
    void SendText(std::string_view bytes) override;
    void SetDtr(bool on) override;
    void SetCarrierWatch(int mode) override { watchCarrier_ = mode != 0; }
    void Close() override;
    std::string Notice() const override { return notice_; }
    std::string CallerWords() const override { return callerWords_; }

private:
    void checkCarrier();

    std::string device_, notice_, callerWords_;
    termios saved_{};
    bool open_ = false;
    bool watchCarrier_ = false;
};

/// The termios speed of a rate in bits per second; 0 when the rate has none.
speed_t SpeedOfRate(long rate);
/// The rate of a termios speed; 0 when unknown.
long RateOfSpeed(speed_t speed);

}  // namespace mx
