#pragma once
// The caller on standard input and output: how Linux boards run native doors, usually with
// the door's stdin and stdout on a pseudo-terminal.  A terminal is put in raw mode for the
// visit and restored at close (or at exit, whatever the way out).  Carrier loss is end of
// file, EIO, a hang-up, a broken pipe, or SIGHUP.  There is no modem line: dropping DTR ends
// the use of the connection.  On a terminal, its size gives the caller's rows whenever they
// are asked for, so a window the caller resizes (SIGWINCH) is followed without more ado.
//
// The board's output descriptor is usually blocking, and a caller who stops reading would
// hold a write on it for ever.  Writes to a terminal or a pipe therefore go through a
// descriptor of the door's own, opened non-blocking on the same terminal or pipe: the board's
// descriptor keeps its mode, also when the door is killed.  A socket is written with
// MSG_DONTWAIT; where neither works (a terminal that cannot be opened again), a write goes
// out only when the descriptor is ready, a small piece at a time.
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
    int CallerCols() override;

protected:
    long writeSome(const char* bytes, size_t size) override;
    int writeFd() const override { return ownOut_ >= 0 ? ownOut_ : outFd_; }

private:
    enum class Writer { Plain, Own, Socket, WhenReady };

    std::unique_ptr<RawTerminal> rawIn_, rawOut_;
    Writer writer_ = Writer::Plain;
    int ownOut_ = -1;
};

}  // namespace mx
