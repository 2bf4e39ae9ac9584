// The password database's times: 100-nanosecond intervals since 1601-01-01
// 00:00 on the local clock (local time, not UTC), as the file has always
// held them.
#pragma once

#include <cstdint>
#include <string>

using FileTime = uint64_t;

inline constexpr FileTime kFileTimeTicksPerSecond = 10'000'000;

struct LocalTimeFields {
    int64_t year = 1601;
    int month = 1;  // 1..12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 1;  // 0 for Sunday
};

// Now on the local clock, to the millisecond.
FileTime LocalFileTimeNow();
LocalTimeFields FieldsOfFileTime(FileTime time);
FileTime FileTimeOfFields(const LocalTimeFields& fields);
// The same month, day and time of day a year later; 29 February becomes
// 28 February.
FileTime OneYearLater(FileTime time);
// "Wed 5 Mar 2003 14:12:30", as the password list shows a last access.
std::string FormatLastAccess(FileTime time);
