#pragma once
// What the stdio, socket and serial-device back ends share: bytes read from a descriptor
// without ever blocking, decoded into a receive buffer, and text written out in full.
// End of file, a hang-up or a read or write error marks the carrier lost; from then on
// nothing is read and sends are dropped.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/cr_folding.h"
#include "platform/port.h"

namespace mx {

class StreamPort : public Port {
public:
    void FlushInput() override;
    bool CharsWaiting() override;
    uint8_t ReadChar() override;
    void SendText(std::string_view bytes) override;
    bool CarrierLost() const override { return lost_; }
    int PollFd() const override { return lost_ || hungUp_ ? -1 : inFd_; }

    /// Reads everything the descriptor has now into the receive buffer.
    void Pull();

protected:
    StreamPort(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

    /// Turns received bytes into data bytes for the buffer (CR LF and CR NUL folded here).
    virtual void decode(const uint8_t* bytes, size_t count);
    /// Turns the program's bytes into wire bytes.
    virtual std::string encode(std::string_view bytes) { return std::string(bytes); }
    /// One read of what is available; the result as read(2) gives it.
    virtual long readSome(uint8_t* buffer, size_t size);
    /// One write; the result as write(2) gives it.
    virtual long writeSome(const char* bytes, size_t size);
    /// Writes wire bytes (replies of a protocol) without encoding them.
    void sendRaw(std::string_view bytes);
    void markLost() { lost_ = true; }
    /// Data bytes for the buffer, after the CR folding.
    void accept(uint8_t byte);

    int inFd_, outFd_;
    bool hungUp_ = false;  // DTR dropped: the connection is not used any more

private:
    /// One read of what is available; false when nothing more is there.
    bool pullOnce();

    std::deque<uint8_t> received_;
    CrFolding folding_;
    bool lost_ = false;
};

}  // namespace mx
