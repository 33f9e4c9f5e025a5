#pragma once
// A file that holds a secret (the link's server password): read only when nobody but its
// owner may read it, as ssh treats a private key.
#include <string>

namespace mx {

/// The first line of the file (without its line end) into `line`.  False, with `why` one
/// line for the sysop that never holds the secret, when the file cannot be read or when its
/// group or others may read or write it.
bool ReadPrivateFirstLine(const std::string& path, std::string& line, std::string& why);
/// The whole file (up to 64 KiB) into `content`, on the same terms.
bool ReadPrivateFile(const std::string& path, std::string& content, std::string& why);
/// Replaces the file with `content`, readable and writable by its owner only (mode 0600):
/// written beside it and renamed over it, so that a reader sees the old file or the new one.
bool WritePrivateFile(const std::string& path, const std::string& content, std::string& why);

}  // namespace mx
