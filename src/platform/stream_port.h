#pragma once
// What the stdio, socket and serial-device back ends share: bytes read from a descriptor
// without ever blocking, decoded into keys (platform/key_stream.h: Enter, escape sequences,
// the caller's character set), and text written out in full, translated to the caller's
// character set on the way.
// End of file, a hang-up or a read or write error marks the carrier lost; from then on
// nothing is read and sends are dropped.
//
// Output can be held: sends then collect in a buffer that goes out in one write when the
// platform is about to wait (Flush), when it grows past a few kilobytes, before DTR changes
// and at close.  A line made of a dozen pieces of text is one write, so the far side is
// woken once for it instead of once per piece.  A write that fails there marks the carrier
// lost just as a send would; the next call on the port reports it.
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
    void FlushInput() override;
    bool CharsWaiting() override;
    /// The next key's byte; cursor and function keys are passed over.
    uint8_t ReadChar() override;
    std::string ReadKey() override;
    void SendText(std::string_view bytes) override;
    Charset CallerCharset() const override { return charset_; }
    std::string CharsetNote() const override { return charsetNote_; }
    bool CarrierLost() const override { return lost_; }
    int PollFd() const override { return lost_ || hungUp_ ? -1 : inFd_; }

    /// Reads everything the descriptor has now into the receive buffer.  `ready`: a wait
    /// has just reported the descriptor readable, so the first read need not ask again.
    void Pull(bool ready = false);

    /// Holds sends until Flush (on) or writes each before SendText returns (off, the
    /// default); turning it off writes what is held.
    void SetHoldOutput(bool on);
    /// Writes the held output in order; a failed write marks the carrier lost.
    void Flush();
    /// Bytes held for the next Flush.
    size_t HeldBytes() const { return held_.size(); }
    /// The idle wait just found the descriptor quiet: looks for input trust that instead of
    /// asking the descriptor again, until the next wait (input that comes meanwhile ends that
    /// wait at once).  A read of the descriptor, or a wait that finds input, ends it.
    void NoteQuiet() { quiet_ = true; }

    /// The caller's character set: UTF-8 callers get CP437 text as UTF-8, and what they
    /// type is decoded into CP437.  CP437 (the default) passes bytes as they are.
    void SetCharset(Charset charset);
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
    /// One write; the result as write(2) gives it.
    virtual long writeSome(const char* bytes, size_t size);
    /// Writes wire bytes (replies of a protocol) without encoding them, after what is held.
    void sendRaw(std::string_view bytes);
    void markLost() { lost_ = true; }
    /// A data byte from the caller's terminal, for the keys.
    void accept(uint8_t byte) { keys_.Feed(byte, arrival_); }

    int inFd_, outFd_;
    bool hungUp_ = false;  // DTR dropped: the connection is not used any more

private:
    /// One read of what is available; false when nothing more is there (a read shorter
    /// than asked for counts as nothing more).  `ready`: known readable, no poll first.
    bool pullOnce(bool ready = false);
    /// Writes bytes in full, waiting for a non-blocking descriptor to take more.
    void writeOut(std::string_view bytes);

    /// Makes the keys of a sequence that has waited long enough.
    void expire();

    KeyStream keys_;
    KeyStream::Clock::time_point arrival_{};  // when the bytes being decoded were read
    Charset charset_ = Charset::Cp437;
    std::string charsetNote_;
    std::string held_;
    bool holdOutput_ = false;
    bool quiet_ = false;
    bool lost_ = false;
};

}  // namespace mx
