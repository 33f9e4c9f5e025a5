/*
 * Turns date and time texts into day and second counts that can be subtracted. Fields are picked
 * by fixed position and read up to the first non-digit, with no check of month, day or hour
 * ranges, so callers must pass well-formed text.
 */
#include "util/timedate.h"

#include <string>

#include "ground/errors.h"

namespace mx {
namespace {

// Each field is read from its leading digits.
int64_t fieldAt(std::string_view text, size_t pos) {
    int64_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        v = v * 10 + (text[pos++] - '0');
    return v;
}

}  // namespace

int32_t Date2Julian(std::string_view date) {
    int64_t month = fieldAt(date, 0);
    int64_t day = fieldAt(date, 3);
    int64_t year = fieldAt(date, 6);
    if (year < 1583) throw RunError(kErrOverflow, "Date2Julian: Year is less than 1583");
    // Years are counted from March, which puts the leap day last. 01-01-1980 becomes month 10 of
    // 1979: 693960 + 28854 + 307 + 1721119 = 2444240, the day TimeDate2Second subtracts as its
    // zero.
    if (month > 2) {
        month -= 3;
    } else {
        month += 9;
        year -= 1;
    }
    int64_t c = ((year / 100) * 146097) / 4;
    int64_t y = ((year % 100) * 1461) / 4;
    int64_t d = (153 * month + 2) / 5 + day;
    return static_cast<int32_t>(c + y + d + 1721119);
}

int64_t TimeDate2Second(std::string_view time, std::string_view date) {
    int64_t days = static_cast<int64_t>(Date2Julian(date)) - 2444240;
    size_t secPos = time.size() >= 2 ? time.size() - 2 : 0;
    int64_t secs = fieldAt(time, 0) * 3600 + fieldAt(time, 3) * 60 + fieldAt(time, secPos);
    if (days < 0) throw RunError(kErrOverflow, "TimeDate2Second: Not in range 1980 to 2047");
    return days * 86400 + secs;
}

int64_t SecondsBetween(std::string_view time1, std::string_view date1, std::string_view time2,
                       std::string_view date2) {
    return TimeDate2Second(time2, date2) - TimeDate2Second(time1, date1);
}

}  // namespace mx
