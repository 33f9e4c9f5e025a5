/*
 * Checks day numbers, second counts from the start of 1980 and the bit order of a 32-byte set,
 * mostly at the edges of their ranges. Dates are written month-day-year.
 */
#include "util/timedate.h"

#include <gtest/gtest.h>

#include "ground/errors.h"
#include "util/bitset32.h"

namespace mx {

TEST(Date2Julian, StandardDayNumbers) {
    EXPECT_EQ(2444240, Date2Julian("01-01-1980"));
    EXPECT_EQ(2451545, Date2Julian("01-01-2000"));
    EXPECT_EQ(Date2Julian("02-29-1996") + 1, Date2Julian("03-01-1996"));
    EXPECT_EQ(Date2Julian("12-31-1993") + 1, Date2Julian("01-01-1994"));
    EXPECT_NO_THROW(Date2Julian("01-01-1583"));
    EXPECT_THROW(Date2Julian("12-31-1582"), RunError);
}

TEST(TimeDate2Second, SecondsSince1980AndAfter2038) {
    EXPECT_EQ(0, TimeDate2Second("00:00:00", "01-01-1980"));
    EXPECT_EQ(86401, TimeDate2Second("00:00:01", "01-02-1980"));
    EXPECT_EQ(5, SecondsBetween("23:59:58", "12-31-1993", "00:00:03", "01-01-1994"));
    // 64-bit counts: no range error after 2038 or 2048.
    EXPECT_EQ(86400, SecondsBetween("12:00:00", "01-19-2048", "12:00:00", "01-20-2048"));
    // Counted from 1980, seconds pass INT32_MAX on 01-19-2048, so this needs the 64-bit result.
    EXPECT_GT(TimeDate2Second("00:00:00", "01-01-2100"), int64_t{INT32_MAX});
    EXPECT_THROW(TimeDate2Second("23:59:59", "12-31-1979"), RunError);
}

TEST(BitSet32, BitsCountFromTheRightEnd) {
    BitSet32 set = EmptyBitSet32();
    set[31] = 1;
    EXPECT_EQ(1, BitIsSet(set, 0));
    EXPECT_EQ(0, BitIsSet(set, 8));
    SetBit(set, 8, 1);
    // Bit n sits in byte 31 - n / 8 under the mask 1 << (n % 8): bit 8 is the lowest bit of byte
    // 30, and bit 255 the highest of byte 0.
    EXPECT_EQ(2 - 1, static_cast<unsigned char>(set[30]));
    SetBit(set, 255, 1);
    EXPECT_EQ(0x80, static_cast<unsigned char>(set[0]));
    SetBit(set, 255, 0);
    EXPECT_EQ(0, set[0]);
    EXPECT_EQ(0, BitIsSet(set, 256));
    SetBit(set, -1, 1);  // out of range: nothing changes
    EXPECT_EQ(1, BitIsSet(set, 0));
}

}  // namespace mx
