// Calendar arithmetic on the proleptic Gregorian calendar, without time
// zones: days since 1970-01-01 and back (H. Hinnant's algorithms).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct CivilDate {
    int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

// A moment in UTC.
struct CivilTime {
    CivilDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Days from 1970-01-01 to the date; months outside 1..12 carry into the year.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
CivilDate CivilFromDays(int64_t days);
// The UTC date and time `seconds` after 1970-01-01 00:00:00.
CivilTime CivilFromSeconds(int64_t seconds);
// Appends the moment in the ISO 8601 form of RFC 3339, "2024-05-01T12:00:07Z";
// the year has at least four digits.
void AppendIso8601Utc(std::string& out, int64_t seconds);
// Appends the number in decimal with zeros before it up to `width` digits.
void AppendZeroPadded(std::string& out, int64_t value, int width);
// 0 for Sunday.
int WeekdayFromDays(int64_t days);
bool IsLeapYear(int64_t year);
int DaysInMonth(int64_t year, int month);

// English abbreviations, as dates in headers and files spell them.
inline constexpr std::array<std::string_view, 7> kWeekdayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
