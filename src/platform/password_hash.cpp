#include "platform/password_hash.h"

#include <crypt.h>
#include <sys/random.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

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
    const size_t n = std::strlen(got);
    if (n != hash.size()) return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < n; ++i) differ |= static_cast<unsigned char>(got[i] ^ hash[i]);
    return differ == 0;
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0) throw std::runtime_error("getrandom failed");
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

}  // namespace mx
