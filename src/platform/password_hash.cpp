#include "platform/password_hash.h"

#include <crypt.h>

#include <memory>

#include "platform/keyed_hash.h"

namespace mx {
namespace {

// A password longer than this is no one's: the hash is not asked to work on megabytes.
constexpr size_t kLongestPassword = 1024;

}  // namespace

std::string HashPassword(std::string_view password) {
    if (password.size() > kLongestPassword || password.find('\0') != std::string_view::npos)
        return {};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // The default cost of the library (what passwd uses), random bytes from the kernel.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
    auto data = std::make_unique<crypt_data>();
    const std::string plain(password);
    const char* hash = crypt_r(plain.c_str(), salt, data.get());
    if (!hash || hash[0] == '*') return {};
    return hash;
}

bool LooksLikePasswordHash(const std::string& hash) {
    if (hash.empty() || hash[0] != '$') return false;
    const int kind = crypt_checksalt(hash.c_str());
    return kind == CRYPT_SALT_OK || kind == CRYPT_SALT_METHOD_LEGACY;
}

bool PasswordMatches(std::string_view password, const std::string& hash) {
    if (!LooksLikePasswordHash(hash) || password.size() > kLongestPassword ||
        password.find('\0') != std::string_view::npos)
        return false;
    auto data = std::make_unique<crypt_data>();
    const std::string plain(password);
    const char* got = crypt_r(plain.c_str(), hash.c_str(), data.get());
    if (!got || got[0] == '*') return false;
    return SameSecretText(got, hash);
}

}  // namespace mx
