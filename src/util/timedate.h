#pragma once
// Date and time arithmetic on the system's date text (MM-DD-YYYY) and time text (HH:MM:SS):
// Julian day numbers and second counts since 1 January 1980.  Second counts are 64-bit, so
// dates from 2038 on work; only dates before 1980 are out of range.
#include <cstdint>
#include <string_view>

namespace mx {

/// Julian day number of a date text.  Throws RunError when the year is before 1583, after
/// printing nothing: the caller reports the range message (see DateRangeMessage).
int32_t Date2Julian(std::string_view date);
/// Seconds since 01-01-1980 00:00:00.  Throws RunError for dates before 1980.
int64_t TimeDate2Second(std::string_view time, std::string_view date);
/// Seconds from the first time/date pair to the second.
int64_t SecondsBetween(std::string_view time1, std::string_view date1, std::string_view time2,
                       std::string_view date2);

}  // namespace mx
