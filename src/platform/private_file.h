#pragma once
// A file that holds a secret (the link's server password): read only when nobody but its
// owner may read it, as ssh treats a private key.
#include <string>

namespace mx {

/// The first line of the file (without its line end) into `line`.  False, with `why` one
/// line for the sysop that never holds the secret, when the file cannot be read or when its
/// group or others may read or write it.
bool ReadPrivateFirstLine(const std::string& path, std::string& line, std::string& why);

}  // namespace mx
