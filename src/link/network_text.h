#pragma once
// Text crossing between the ring and the chat network.  Everything that comes from the
// network is untrusted: it is made plain CP437 here before it may reach the ring, where
// every node's output writer would take "@" as the start of a colour or screen code and the
// byte 128 as the mark of a control message.  What goes out is made UTF-8 without a byte
// that would end or break a protocol line.
#include <string>
#include <string_view>
#include <vector>

namespace mx {

/// A network text (UTF-8, possibly invalid) as ring text: IRC formatting (bold, colours with
/// their digits, italic, underline, reverse, reset, ...) and every other control character
/// removed (a tab becomes a space), UTF-8 translated to CP437 as for a UTF-8 caller (a
/// character without a CP437 form, or an invalid byte, becomes "?"), then "@" written as
/// "(at)" and the byte 128 ("Ç") as "C".  Leading and trailing spaces are removed.
std::string RingText(std::string_view network);

/// Splits a ring text into parts of at most `width` bytes, at the last space before the
/// width where there is one (a word longer than the width is cut); nothing is lost but the
/// spaces at the cuts.  An empty text gives no parts.
std::vector<std::string> SplitForRing(std::string_view text, size_t width);

/// A ring text (CP437, its codes already removed) as network text: bytes below 32 and 127
/// left out, the rest translated to UTF-8.
std::string NetworkText(std::string_view cp437);

}  // namespace mx
