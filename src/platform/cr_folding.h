#pragma once
// Enter from a remote terminal: telnet clients and some terminals send CR LF or CR NUL for
// one press of Enter.  The program expects one CR, as from a modem line.
#include <cstdint>
#include <optional>

namespace mx {

class CrFolding {
public:
    /// The byte to pass on, or none when it is the LF or NUL right after a CR.
    std::optional<uint8_t> Feed(uint8_t byte) {
        bool fold = afterCr_ && (byte == '\n' || byte == '\0');
        afterCr_ = byte == '\r';
        if (fold) return std::nullopt;
        return byte;
    }

private:
    bool afterCr_ = false;
};

}  // namespace mx
