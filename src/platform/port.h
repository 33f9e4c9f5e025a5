#pragma once
// The caller's connection.  One interface, several back ends: none (LOCAL mode), standard
// input/output, an inherited telnet socket, a serial device.  Chat code sees only this.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/charset.h"

namespace mx {

/// How the port is to be opened (the arguments of PortOpen).
struct PortSettings {
    int port = 0;  // 0: no port (LOCAL mode); otherwise the board's port number
    int dataBits = 8;
    int32_t baud = 0;   // 0: keep the line's rate
    int handshake = 0;  // 0 none, 1 XON/XOFF, 2 CTS/RTS, 3 both
    /// The caller's character set; with askCharset the terminal is asked first (ANSI
    /// callers only) and `charset` is what is used when it does not answer.
    Charset charset = Charset::Cp437;
    bool askCharset = false;
    bool ansi = false;  // the caller's terminal understands ANSI sequences
    /// The caller's TCP socket inherited on this descriptor (a DOOR32.SYS handle), -1 when
    /// the drop file names none.  MXPORT, when set, still decides.
    int socketHandle = -1;
};

/// Why a connection that stopped taking output counts as lost.
enum class OutputLoss {
    None,
    TimedOut,      // the caller took nothing for the output time-out
    TooFarBehind,  // more output waited for the caller than the port keeps
};

/// The caller's connection: serial device, telnet socket or standard input/output.
class Port {
public:
    virtual ~Port() = default;
    /// Received bytes so far are discarded.
    virtual void FlushInput() = 0;
    /// True when a received key waits.  Never blocks.
    virtual bool CharsWaiting() = 0;
    /// The next received byte, 0 when none waits.  Never blocks.
    virtual uint8_t ReadChar() = 0;
    /// The next key the caller typed: one CP437 byte, or NUL and a scan code for a cursor or
    /// function key (F1 is "\0" "\x3B", as the local keyboard gives it); empty when none
    /// waits.  Never blocks.  The back ends that read a terminal's bytes decode its escape
    /// sequences and character set here, so no piece of a sequence ever arrives as text.
    virtual std::string ReadKey() {
        const uint8_t b = ReadChar();
        return b ? std::string(1, static_cast<char>(b)) : std::string();
    }
    /// Sends every byte in order; on carrier loss the rest is dropped.
    virtual void SendText(std::string_view bytes) = 0;
    /// false drops DTR (ends the connection's use), true raises it.
    virtual void SetDtr(bool on) = 0;
    /// Arms (mode 2) carrier watching.
    virtual void SetCarrierWatch(int mode) = 0;
    /// Restores what was found at open; the connection stays up for the board.
    virtual void Close() = 0;
    /// The back end's identification text, for the sysop and the log.
    virtual std::string Notice() const = 0;
    /// The connection in the caller's words, for the first screen: "telnet", "local",
    /// "serial ttyS0 at 38400"; empty when there is nothing the caller would know it by.
    virtual std::string CallerWords() const { return {}; }
    /// Set once the connection is found gone (end of file, hang-up, reset).
    virtual bool CarrierLost() const = 0;
    /// A descriptor that becomes readable when input arrives, -1 when there is none.
    virtual int PollFd() const { return -1; }
    /// The rows of the caller's terminal when the connection tells them (telnet's window
    /// size, a pseudo-terminal's size), 0 when it does not.
    virtual int CallerRows() { return 0; }
    /// The columns of the caller's terminal, told the same way; 0 when not told.
    virtual int CallerCols() { return 0; }
    /// The character set the caller's bytes are translated from and to, and for the log how
    /// it was decided when the terminal was asked (empty otherwise).
    virtual Charset CallerCharset() const { return Charset::Cp437; }
    virtual std::string CharsetNote() const { return {}; }
    /// How long output may wait for a caller who takes none before the carrier counts as
    /// lost.  Sends never block: what the caller does not take waits meanwhile.
    virtual void SetOutputTimeout(std::chrono::milliseconds timeout) { (void)timeout; }
    /// Whether (and why) the carrier was lost because the caller stopped taking output.
    virtual OutputLoss OutputLost() const { return OutputLoss::None; }
};

/// The inert port of LOCAL mode: sends are discarded, nothing is received.
class NullPort : public Port {
public:
    void FlushInput() override {}
    bool CharsWaiting() override { return false; }
    uint8_t ReadChar() override { return 0; }
    void SendText(std::string_view) override {}
    void SetDtr(bool) override {}
    void SetCarrierWatch(int) override {}
    void Close() override {}
    std::string Notice() const override { return "Local console (no port)"; }
    std::string CallerWords() const override { return "local"; }
    bool CarrierLost() const override { return false; }
};

}  // namespace mx
