#pragma once
// A set of node numbers 0-255 kept in 32 bytes: bit n lives in the byte n/8+1 counted from
// the right end, with the value 2^(n mod 8).  Room invitations are stored this way.
#include <cstdint>
#include <string>

namespace mx {

using BitSet32 = std::string;  // exactly 32 bytes

inline BitSet32 EmptyBitSet32() { return BitSet32(32, '\0'); }
/// 1 when bit n is set, else 0; bit numbers outside 0-255 are never set.
int BitIsSet(const BitSet32& set, int n);
/// value > 0 sets bit n, otherwise clears it; bit numbers outside 0-255 change nothing.
void SetBit(BitSet32& set, int n, int value);

}  // namespace mx
