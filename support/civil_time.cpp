/*
 * Converts between day counts from 1970-01-01 and calendar dates by era arithmetic on years that
 * begin in March, splits second counts into a UTC date and time, and formats them as ISO 8601
 * through AppendZeroPadded.
 */
#include "support/civil_time.h"

namespace {

// Rounds toward negative infinity, so FloorDiv(-1, 12) is -1 where -1 / 12 is 0, which keeps days
// and years before 1970 correct; b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Carry the month into the year first, so that month 13 is January next.
    year += FloorDiv(month - 1, 12);
    // Brings the month into 1..12: month 13 becomes January of the next year, and month 0 becomes
    // December of the previous one.
    month = month - 1 - FloorDiv(month - 1, 12) * 12 + 1;
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end of the year.
    year -= month <= 2;
    int64_t era = FloorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Each 400-year era has 146097 days, and subtracting 719468 makes 1970-01-01 day 0: (1970, 1,
    // 1) gives era 4 and dayOfEra 135080, and 4 * 146097 + 135080 is 719468.
    return era * 146097 + dayOfEra - 719468;
}

CivilDate CivilFromDays(int64_t days)
{
    days += 719468;
    int64_t era = FloorDiv(days, 146097);
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    date.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // Undoes the March-based year for January and February.
    date.year = yearOfEra + era * 400 + (date.month <= 2);
    return date;
}

CivilTime CivilFromSeconds(int64_t seconds)
{
    // Rounding down keeps secondOfDay in 0..86399, so -1 becomes day -1 at 23:59:59.
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    CivilTime time;
    time.date = CivilFromDays(days);
    time.hour = static_cast<int>(secondOfDay / 3600);
    time.minute = static_cast<int>(secondOfDay / 60 % 60);
    time.second = static_cast<int>(secondOfDay % 60);
    return time;
}

void AppendIso8601Utc(std::string& out, int64_t seconds)
{
    const CivilTime time = CivilFromSeconds(seconds);
    AppendZeroPadded(out, time.date.year, 4);
    out += '-';
    AppendZeroPadded(out, time.date.month, 2);
    out += '-';
    AppendZeroPadded(out, time.date.day, 2);
    out += 'T';
    AppendZeroPadded(out, time.hour, 2);
    out += ':';
    AppendZeroPadded(out, time.minute, 2);
    out += ':';
    AppendZeroPadded(out, time.second, 2);
    out += 'Z';
}

void AppendZeroPadded(std::string& out, int64_t value, int width)
{
    // Written by hand: listings write one date per entry.
    char digits[24];
    int count = 0;
    // Negating in unsigned arithmetic also handles the smallest int64_t, and the buffer holds the
    // digits of any 64-bit magnitude.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        out += '-';
    // Only digits count toward the width, so -5 with width 4 gives "-0005".
    for (int pad = count; pad < width; ++pad)
        out += '0';
    while (count > 0)
        out += digits[--count];
}

int WeekdayFromDays(int64_t days)
{
    // C++ % keeps the sign, so day -5 gives -1, which the next line moves to 6 (Saturday).
    int64_t weekday = (days + 4) % 7;  // 1970-01-01 was a Thursday
    return static_cast<int>(weekday < 0 ? weekday + 7 : weekday);
}

bool IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be in 1..12.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}
