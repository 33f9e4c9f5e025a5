#pragma once
// Password hashes for the web view's sysop logins: libxcrypt's yescrypt (Debian's libcrypt,
// the hash of /etc/shadow), with a fresh random salt for each hash.  A hash is a text such as
// "$y$j9T$...$..."; the plain password is never kept.
#include <string>
#include <string_view>

namespace mx {

/// The yescrypt hash of a password; empty when the library cannot make one.
std::string HashPassword(std::string_view password);
/// True when the password gives the hash.  Takes as long whatever part matches; a hash of
/// an unknown or damaged form is never matched.
bool PasswordMatches(std::string_view password, const std::string& hash);
/// True when a text has the form of a hash this library checks (not a plain password).
bool LooksLikePasswordHash(const std::string& hash);

}  // namespace mx
