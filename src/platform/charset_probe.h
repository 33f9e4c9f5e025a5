#pragma once
// --charset auto: asks the caller's terminal which character set it shows.  The probe is a
// carriage return, the two bytes of "é" in UTF-8 and a cursor position request (ESC [ 6 n);
// a UTF-8 terminal shows one character and answers column 2, a CP437 (or any 8-bit) terminal
// shows two and answers column 3.  The probe is then blanked (CR, ESC [ K).  Only for callers
// whose terminal understands ANSI: others would show the request as text.
#include <chrono>
#include <string>

#include "platform/charset.h"

namespace mx {

class StreamPort;

struct CharsetAnswer {
    Charset charset = Charset::Cp437;
    std::string how;  // for the log: what the terminal answered
};

/// Sends the probe on the port and waits up to `limit` for the answer; `fallback` when the
/// terminal does not answer in time or answers neither column.  Keys typed meanwhile stay.
CharsetAnswer AskCharset(StreamPort& port, std::chrono::milliseconds limit, Charset fallback);

}  // namespace mx
