/*
 * Makes lower-case hex text from OpenSSL's random bytes and HMAC-SHA256 digests, and compares such
 * texts without stopping at the first difference. Both makers share one hex helper and throw
 * std::runtime_error when OpenSSL reports failure.
 */
#include "platform/keyed_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace mx {
namespace {

std::string hex(const unsigned char* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // High half first: the byte 0x3a gives '3', then 'a' (0x3a & 15 is 10).
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

}  // namespace

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    if (bytes > 0 && RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("the system's random source failed");
    return hex(buffer.data(), buffer.size());
}

std::string KeyedHashHex(std::string_view key, std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return hex(digest, length);
}

bool SameSecretText(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp takes one length for both texts, so unequal sizes must be answered here; that
    // early return reveals only the length.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace mx
