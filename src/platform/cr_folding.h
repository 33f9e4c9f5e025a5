#pragma once
// Enter from a remote terminal: terminals and telnet clients send CR, CR LF, CR NUL or a lone
// LF for one press of Enter.  The program expects one CR, as from a modem line.
#include <cstdint>
#include <optional>

namespace mx {

class CrFolding {
public:
    /// The byte to pass on, or none when it is the LF or NUL right after a CR.  A lone LF is
    /// Enter too: it passes on as CR.
    std::optional<uint8_t> Feed(uint8_t byte) {
        bool fold = afterCr_ && (byte == '\n' || byte == '\0');
        afterCr_ = byte == '\r';
        if (fold) return std::nullopt;
        if (byte == '\n') return '\r';
        return byte;
    }

private:
    bool afterCr_ = false;
};

}  // namespace mx
