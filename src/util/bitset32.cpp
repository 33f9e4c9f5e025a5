/*
 * Reads and changes single bits of a byte string whose last byte holds the lowest numbers.
 */
#include "util/bitset32.h"

namespace mx {

int BitIsSet(const BitSet32& set, int n) {
    // The size test keeps the unsigned index below from wrapping on a short string. In 32 bytes,
    // bit 10 is byte 30, mask 4.
    if (n < 0 || n > 255 || static_cast<size_t>(n / 8 + 1) > set.size()) return 0;
    unsigned char c = static_cast<unsigned char>(set[set.size() - 1 - n / 8]);
    int mask = 1 << (n % 8);
    return (c & mask) == mask ? 1 : 0;
}

void SetBit(BitSet32& set, int n, int value) {
    if (n < 0 || n > 255 || static_cast<size_t>(n / 8 + 1) > set.size()) return;
    char& c = set[set.size() - 1 - n / 8];
    int mask = 1 << (n % 8);
    unsigned char u = static_cast<unsigned char>(c);
    if (value > 0)
        u |= mask;
    else
        u &= ~mask;
    c = static_cast<char>(u);
}

}  // namespace mx
