#pragma once
// The caller on an inherited TCP socket (MXPORT=socket:N), spoken to in telnet: the server
// offers echo and suppress-go-ahead and asks for binary both ways, answers the peer's
// negotiation, removes IAC sequences from the input and doubles 0xFF in the output.  The
// client's window size (NAWS) gives the caller's rows.  The
// handle belongs to the board: it is not closed at the end.  Dropping DTR shuts the
// connection down; carrier loss is a closed or reset connection.
#include <string>

#include "platform/stream_port.h"
#include "platform/telnet.h"

namespace mx {

class SocketPort : public StreamPort {
public:
    /// Throws RunError naming the handle when it is not an open socket.
    explicit SocketPort(int handle);
    ~SocketPort() override { Close(); }

    void SetDtr(bool on) override;
    void SetCarrierWatch(int) override {}
    void Close() override { Drain(kCloseDrain); }
    std::string Notice() const override { return "telnet socket " + std::to_string(inFd_); }
    std::string CallerWords() const override { return "telnet"; }
    int CallerRows() override { return telnet_.WindowRows(); }
    int CallerCols() override { return telnet_.WindowCols(); }

    const TelnetDecoder& Telnet() const { return telnet_; }

protected:
    void decode(const uint8_t* bytes, size_t count) override;
    std::string encode(std::string_view bytes) override;
    long readSome(uint8_t* buffer, size_t size) override;
    long writeSome(const char* bytes, size_t size) override;

private:
    TelnetDecoder telnet_;
};

}  // namespace mx
