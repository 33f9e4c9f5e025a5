#pragma once
// What the stdio, socket and serial-device back ends share: bytes read from a descriptor
// without ever blocking, decoded into keys (platform/key_stream.h: Enter, escape sequences,
// the caller's character set), and text written out without ever blocking either, translated
// to the caller's character set on the way.  End of file, a hang-up or a read or write error
// marks the carrier lost; from then on nothing is read and sends are dropped.
//
// Input is read no faster than the node takes it: while the key queue is full nothing more is
// read, so the connection itself holds the rest (a paste is delayed, never cut) and the idle
// wait does not wake for input that cannot be taken in.
//
// Output can be held: sends then collect in a buffer that goes out in one write when the
// platform is about to wait (Flush), when it grows past a few kilobytes, before DTR changes
// and at close.  A line made of a dozen pieces of text is one write, so the far side is
// woken once for it instead of once per piece.  A write that fails there marks the carrier
// lost just as a send would; the next call on the port reports it.
//
// Output never blocks: what the connection does not take now stays in the buffer, and the
// idle wait also wakes when the connection can take more (OutputPollFd).  A caller who takes
// nothing for the output time-out (SetOutputTimeout; the visit sets the chat's keyboard
// time-out), or who falls more than kPendingLimit bytes behind, has lost the carrier
// (OutputLost says which): the visit then leaves as on any carrier loss, and meanwhile the
// node goes on with its passes, noticing whatever it must.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/key_stream.h"
#include "platform/port.h"

namespace mx {

class StreamPort : public Port {
public:
    /// Output waiting for a caller who takes nothing is given up after this much by default.
    static constexpr std::chrono::milliseconds kDefaultOutputTimeout{60000};
    /// Output waiting beyond this many bytes is given up: the caller cannot keep up.
    static constexpr size_t kPendingLimit = 1024 * 1024;
    /// At close, what is still waiting gets at most this long to go out.
    static constexpr std::chrono::milliseconds kCloseDrain{10000};

    void FlushInput() override;
    bool CharsWaiting() override;
    /// The next key's byte; cursor and function keys are passed over.
    uint8_t ReadChar() override;
    std::string ReadKey() override;
    void SendText(std::string_view bytes) override;
    Charset CallerCharset() const override { return charset_; }
    std::string CharsetNote() const override { return charsetNote_; }
    bool CarrierLost() const override { return lost_; }
    int PollFd() const override;
    void SetOutputTimeout(std::chrono::milliseconds timeout) override { outputTimeout_ = timeout; }
    OutputLoss OutputLost() const override { return outputLoss_; }

    /// Reads what the descriptor has now into the receive buffer, as far as it has room.
    /// `ready`: a wait has just reported the descriptor readable, so the first read need
    /// not ask again.
    void Pull(bool ready = false);

    /// Holds sends until Flush (on) or writes each before SendText returns (off, the
    /// default); turning it off writes what is held.
    void SetHoldOutput(bool on);
    /// Writes as much of the held output as the connection takes now, in order, without
    /// waiting; a failed write marks the carrier lost, and so does output that has waited
    /// too long for the caller.
    void Flush();
    /// Bytes held for the next Flush, or waiting for the connection to take them.
    size_t HeldBytes() const { return held_.size(); }
    /// The descriptor whose readiness for writing ends an idle wait: output is waiting for
    /// the connection to take it.  -1 when nothing waits.
    int OutputPollFd() const;
    /// Milliseconds until waiting output is given up, -1 when nothing waits for the caller.
    int MsUntilOutputTimeout() const;
    /// The idle wait just found the descriptor quiet: looks for input trust that instead of
    /// asking the descriptor again, until the next wait (input that comes meanwhile ends that
    /// wait at once).  A read of the descriptor, or a wait that finds input, ends it.
    void NoteQuiet() { quiet_ = true; }

    /// The caller's character set: UTF-8 callers get CP437 text as UTF-8, and what they
    /// type is decoded into CP437.  CP437 (the default) passes bytes as they are.
    void SetCharset(Charset charset);
    /// A caller whose terminal shows 7-bit ASCII only: every byte sent is below 128.
    void SetSevenBit(bool on) { sevenBit_ = on; }
    void SetCharsetNote(std::string note) { charsetNote_ = std::move(note); }
    /// Milliseconds until a lone ESC counts as the Escape key; -1 when nothing pends.
    int MsUntilExpire() const;
    /// The terminal's answer to a cursor position request, when one has come.
    std::optional<CursorReport> TakeCursorReport() { return keys_.TakeCursorReport(); }

protected:
    StreamPort(int inFd, int outFd);

    /// Turns received bytes into data bytes for the buffer (CR LF and CR NUL folded here).
    virtual void decode(const uint8_t* bytes, size_t count);
    /// Turns the program's bytes into wire bytes.
    virtual std::string encode(std::string_view bytes) { return std::string(bytes); }
    /// One read of what is available; the result as read(2) gives it.
    virtual long readSome(uint8_t* buffer, size_t size);
    /// One write that never blocks (-1 with EAGAIN when the connection takes nothing now);
    /// the result as write(2) gives it.  The base writes outFd_, which must then be
    /// non-blocking (a serial device opened so) or never full (a file).
    virtual long writeSome(const char* bytes, size_t size);
    /// The descriptor writeSome writes to, for the idle wait.
    virtual int writeFd() const { return outFd_; }
    /// Writes wire bytes (replies of a protocol) without encoding them, after what is held.
    void sendRaw(std::string_view bytes);
    /// Writes what is held, waiting for the connection up to `bound` in all; what is left
    /// then is given up.  For the points where the caller must have seen it (DTR, close).
    void Drain(std::chrono::milliseconds bound);
    void markLost() { lost_ = true; }
    /// A data byte from the caller's terminal, for the keys.
    void accept(uint8_t byte) { keys_.Feed(byte, arrival_); }

    int inFd_, outFd_;
    bool hungUp_ = false;  // DTR dropped: the connection is not used any more

private:
    using Time = std::chrono::steady_clock::time_point;

    /// One read of what is available; false when nothing more is there (a read shorter
    /// than asked for counts as nothing more).  `ready`: known readable, no poll first.
    bool pullOnce(bool ready = false);
    /// Writes held output until it is all out or the connection takes no more now.
    void writeHeld();
    /// Gives the output up, and the carrier with it, when it has waited too long.
    void checkWaitingOutput(Time now);
    void dropHeld();

    /// Makes the keys of a sequence that has waited long enough.
    void expire();

    KeyStream keys_;
    KeyStream::Clock::time_point arrival_{};  // when the bytes being decoded were read
    Charset charset_ = Charset::Cp437;
    bool sevenBit_ = false;
    std::string charsetNote_;
    std::string held_;
    bool holdOutput_ = false;
    bool quiet_ = false;
    bool lost_ = false;
    bool blocked_ = false;  // the last write found the connection full
    Time waitingSince_{};   // since when the caller has taken nothing while output waits
    bool waiting_ = false;  // output is waiting for the caller (waitingSince_ is set)
    std::chrono::milliseconds outputTimeout_ = kDefaultOutputTimeout;
    OutputLoss outputLoss_ = OutputLoss::None;
};

}  // namespace mx
