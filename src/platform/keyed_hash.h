#pragma once
// What two board links need to prove to each other that their sysops share a key: a
// challenge nobody can guess and a keyed hash of it that nobody without the key can make.
#include <string>
#include <string_view>

namespace mx {

/// `bytes` bytes from the system's random source, as lower-case hex (twice as long).
std::string RandomHex(size_t bytes);

/// HMAC-SHA256 of `text` under `key`, as lower-case hex (64 characters).
std::string KeyedHashHex(std::string_view key, std::string_view text);

/// Compares two texts in a time that does not depend on where they differ.
bool SameSecretText(std::string_view a, std::string_view b);

}  // namespace mx
