#pragma once
// Little-endian field access for the binary records of the shared files.  Every record codec
// reads and writes its fields at explicit offsets through these helpers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mx {

inline uint16_t getU16(std::span<const uint8_t> b, size_t off) {
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}
inline int16_t getI16(std::span<const uint8_t> b, size_t off) {
    return static_cast<int16_t>(getU16(b, off));
}
inline uint32_t getU32(std::span<const uint8_t> b, size_t off) {
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}
inline int32_t getI32(std::span<const uint8_t> b, size_t off) {
    return static_cast<int32_t>(getU32(b, off));
}
inline void putU16(std::span<uint8_t> b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putI16(std::span<uint8_t> b, size_t off, int16_t v) {
    putU16(b, off, static_cast<uint16_t>(v));
}
inline void putU32(std::span<uint8_t> b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void putI32(std::span<uint8_t> b, size_t off, int32_t v) {
    putU32(b, off, static_cast<uint32_t>(v));
}
/// A fixed-width text field: cut to `width`, padded with `pad`.
inline void putFixed(std::span<uint8_t> b, size_t off, size_t width, std::string_view s,
                     uint8_t pad = ' ') {
    for (size_t i = 0; i < width; ++i) b[off + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : pad;
}
/// The raw bytes of a fixed-width field, padding included.
inline std::string getFixed(std::span<const uint8_t> b, size_t off, size_t width) {
    return std::string(reinterpret_cast<const char*>(b.data() + off), width);
}

/// A fixed-width text field as read: trailing zero bytes (a record never written, or one
/// another program left unpadded) read as the spaces of the padding.
inline std::string getText(std::span<const uint8_t> b, size_t off, size_t width) {
    std::string s = getFixed(b, off, width);
    for (size_t i = s.size(); i > 0 && s[i - 1] == '\0'; --i) s[i - 1] = ' ';
    return s;
}

}  // namespace mx
