#pragma once
// The checks the link's fuzz targets share: what the link writes into the ring or tells MAIN
// is safe ring text, and what it sends the server is one well-formed protocol line.
#include <string>

#include "fuzz_support.h"
#include "link/irc_message.h"

namespace mx::fuzz {

/// No "@", no byte 128 and no control character: ring text a node shows as it is.
inline void CheckRingText(const std::string& text) {
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        MX_FUZZ_CHECK(c != '@');
        MX_FUZZ_CHECK(b != 128);
        MX_FUZZ_CHECK(b >= 32 && b != 127);
    }
}

/// One line within the protocol's length, ended by CR LF and holding no other CR, LF or NUL.
inline void CheckSentLine(const std::string& line) {
    MX_FUZZ_CHECK(line.size() <= kIrcLineMax);
    MX_FUZZ_CHECK(line.size() >= 2 && line.substr(line.size() - 2) == "\r\n");
    const std::string body = line.substr(0, line.size() - 2);
    MX_FUZZ_CHECK(body.find_first_of(std::string("\r\n\0", 3)) == std::string::npos);
}

}  // namespace mx::fuzz
