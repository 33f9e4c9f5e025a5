#pragma once
// The caller on standard input and output: how Linux boards run native doors, usually with
// the door's stdin and stdout on a pseudo-terminal.  A terminal is put in raw mode for the
// visit and restored at close (or at exit, whatever the way out).  Carrier loss is end of
// file, EIO, a hang-up, a broken pipe, or SIGHUP.  There is no modem line: dropping DTR ends
// the use of the connection.  On a terminal, its size gives the caller's rows whenever they
// are asked for, so a window the caller resizes (SIGWINCH) is followed without more ado.
#include <memory>

#include "platform/raw_terminal.h"
#include "platform/stream_port.h"

namespace mx {

class StdioPort : public StreamPort {
public:
    explicit StdioPort(int inFd = 0, int outFd = 1);
    ~StdioPort() override;

    void SetDtr(bool on) override;
    void SetCarrierWatch(int) override {}
    void Close() override;
    std::string Notice() const override { return "stdio"; }
    bool CarrierLost() const override;
    int CallerRows() override;

private:
    std::unique_ptr<RawTerminal> rawIn_, rawOut_;
};

}  // namespace mx
