#pragma once
// One chat line on its way from a caller's keyboard to the other callers' screens: the widths
// it has at each step, each written here once.  A caller types up to kTypedLineWidth
// characters; a line typed on past that is wrapped before kWrapColumn and its first part goes
// out at once, marked as continued; the ring's record holds kMessageTextWidth characters; the
// receiver shows a room's line and a whisper cut to their widths behind the sender's handle.
// The chat-network link writes a remote line in parts as wide as a caller's.
#include <cstddef>

namespace mx {

inline constexpr size_t kTypedLineWidth = 65;
inline constexpr size_t kWrapColumn = 66;
inline constexpr size_t kMessageTextWidth = 80;
inline constexpr size_t kShownRoomLineWidth = 68;
inline constexpr size_t kShownWhisperWidth = 70;

}  // namespace mx
