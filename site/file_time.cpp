/*
 * Converts between the password database's tick counts on the local clock and calendar fields,
 * using the day-count helpers of support/civil_time for the date part. LocalFileTimeNow shifts the
 * system clock by the local offset. FieldsOfFileTime and FileTimeOfFields undo each other down to
 * the millisecond, and OneYearLater and FormatLastAccess are built on that pair.
 */
#include "site/file_time.h"

#include "support/civil_time.h"

#include <cstdio>
#include <ctime>

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochOffsetSeconds = 11'644'473'600;
constexpr int64_t kSecondsPerDay = 86'400;
// A tick is 100 ns, so a millisecond is 10,000 ticks.
constexpr FileTime kTicksPerMillisecond = 10'000;

}  // namespace

FileTime LocalFileTimeNow()
{
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    ::localtime_r(&now.tv_sec, &local);
    // Adding tm_gmtoff makes the count local wall-clock time rather than UTC. At UTC+1, 3,600
    // seconds are added.
    auto seconds = static_cast<FileTime>(now.tv_sec + local.tm_gmtoff + kEpochOffsetSeconds);
    // Nanoseconds below a millisecond are dropped: 123,456,789 ns becomes 123 ms, which is
    // 1,230,000 ticks.
    return seconds * kFileTimeTicksPerSecond + static_cast<FileTime>(now.tv_nsec / 1'000'000) * kTicksPerMillisecond;
}

LocalTimeFields FieldsOfFileTime(FileTime time)
{
    auto seconds = static_cast<int64_t>(time / kFileTimeTicksPerSecond) - kEpochOffsetSeconds;
    // Floor division, so times before 1970 land on the right day. Seconds -1 gives days -((86,399
    // + 1) / 86,400) = -1 and ofDay 86,399, which is 23:59:59 the day before.
    int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : -((kSecondsPerDay - 1 - seconds) / kSecondsPerDay);
    int64_t ofDay = seconds - days * kSecondsPerDay;
    CivilDate date = CivilFromDays(days);
    LocalTimeFields fields;
    fields.year = date.year;
    fields.month = date.month;
    fields.day = date.day;
    fields.hour = static_cast<int>(ofDay / 3600);
    fields.minute = static_cast<int>(ofDay / 60 % 60);
    fields.second = static_cast<int>(ofDay % 60);
    // Only the ticks below a whole second count here, cut to whole milliseconds.
    fields.millisecond = static_cast<int>(time % kFileTimeTicksPerSecond / kTicksPerMillisecond);
    fields.weekday = WeekdayFromDays(days);
    return fields;
}

FileTime FileTimeOfFields(const LocalTimeFields& fields)
{
    int64_t seconds = DaysFromCivil(fields.year, fields.month, fields.day) * kSecondsPerDay + fields.hour * 3600 +
                      fields.minute * 60 + fields.second;
    return static_cast<FileTime>(seconds + kEpochOffsetSeconds) * kFileTimeTicksPerSecond +
           static_cast<FileTime>(fields.millisecond) * kTicksPerMillisecond;
}

FileTime OneYearLater(FileTime time)
{
    LocalTimeFields fields = FieldsOfFileTime(time);
    fields.year += 1;
    // 29 February of a leap year becomes 28 February, because the following year is never a leap
    // year.
    if (fields.month == 2 && fields.day == 29)
        fields.day = 28;
    // The fields hold only milliseconds, so the ticks below a millisecond are carried over
    // separately. This keeps the time of day exact.
    FileTime belowMillisecond = time % kTicksPerMillisecond;
    return FileTimeOfFields(fields) + belowMillisecond;
}

std::string FormatLastAccess(FileTime time)
{
    LocalTimeFields fields = FieldsOfFileTime(time);
    char text[64];
    // weekday (0 for Sunday) indexes the names directly. month runs 1..12, so it is shifted down
    // by one. The day is not padded and the year takes at least four columns.
    std::snprintf(text, sizeof text, "%s %u %s %4u %02u:%02u:%02u", kWeekdayNames[fields.weekday].data(),
                  static_cast<unsigned>(fields.day), kMonthNames[fields.month - 1].data(),
                  static_cast<unsigned>(fields.year), static_cast<unsigned>(fields.hour),
                  static_cast<unsigned>(fields.minute), static_cast<unsigned>(fields.second));
    return text;
}
