/*
 * Turns an HTTP date value into seconds since the epoch. ParseHttpDate picks a form by the value's
 * shape. That form's reader fills DateFields through a FieldReader, which consumes the text from
 * its front. The fields are then summed into seconds by day count and clock, and only the minute
 * is checked against its range, after the sum.
 */
#include "server/engine/http_dates.h"

#include "support/civil_time.h"
#include "support/text.h"

#include <cstdint>
#include <string>

namespace {

// Reads the fields of one form left to right, the way a scanf format would:
// numbers skip blanks before them, words run to the next blank, other
// characters must match exactly. Numbers saturate instead of overflowing.
class FieldReader {
public:
    explicit FieldReader(std::string_view text) : text_(text) {}

    bool Word(std::string_view& word)
    {
        SkipBlanks();
        // With no blank left, find_first_of gives npos and min makes it the rest of the text; end
        // 0 means nothing is left.
        size_t end = std::min(text_.find_first_of(" \t\r\n"), text_.size());
        if (end == 0)
            return false;
        word = text_.substr(0, end);
        text_.remove_prefix(end);
        return true;
    }

    bool Number(int64_t& number)
    {
        SkipBlanks();
        bool negative = false;
        if (!text_.empty() && (text_[0] == '+' || text_[0] == '-')) {
            negative = text_[0] == '-';
            text_.remove_prefix(1);
        }
        size_t digits = 0;
        number = 0;
        for (; digits < text_.size() && text_[digits] >= '0' && text_[digits] <= '9'; ++digits)
            number = std::min<int64_t>(number * 10 + (text_[digits] - '0'), kSaturated);
        if (digits == 0)
            return false;
        text_.remove_prefix(digits);
        number = negative ? -number : number;
        return true;
    }

    bool Char(char expected)
    {
        if (text_.empty() || text_[0] != expected)
            return false;
        text_.remove_prefix(1);
        return true;
    }

private:
    static constexpr int64_t kSaturated = 1'000'000'000;

    void SkipBlanks()
    {
        size_t at = text_.find_first_not_of(" \t\r\n");
        text_.remove_prefix(at == std::string_view::npos ? text_.size() : at);
    }

    std::string_view text_;
};

struct DateFields {
    int64_t year = 0;
    int64_t month = 0;  // 1..12
    int64_t day = 0;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
};

// "Jan".."Dec" by the first three letters, any case; 0 for anything else.
int64_t MonthNumber(std::string_view name)
{
    if (name.size() < 3)
        return 0;
    for (size_t i = 0; i < kMonthNames.size(); ++i)
        if (EqualsIgnoreCase(name.substr(0, 3), kMonthNames[i]))
            return static_cast<int64_t>(i) + 1;
    return 0;
}

bool ReadClock(FieldReader& in, DateFields& date)
{
    return in.Number(date.hour) && in.Char(':') && in.Number(date.minute) && in.Char(':') && in.Number(date.second);
}

bool ReadMonth(FieldReader& in, DateFields& date)
{
    std::string_view name;
    // The assignment stores the month; an unknown name gives 0 and fails the read.
    return in.Word(name) && (date.month = MonthNumber(name)) != 0;
}

// "Sun Nov  6 08:49:37 1994"
bool ReadAsctime(std::string_view value, DateFields& date)
{
    FieldReader in(value);
    std::string_view weekday;
    return in.Word(weekday) && ReadMonth(in, date) && in.Number(date.day) && ReadClock(in, date) &&
           in.Number(date.year);
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool ReadRfc1123(std::string_view value, DateFields& date)
{
    FieldReader in(value);
    std::string_view weekday;
    return in.Word(weekday) && in.Number(date.day) && ReadMonth(in, date) && in.Number(date.year) &&
           ReadClock(in, date);
}

// "Sunday, 06-Nov-94 08:49:37 GMT": two-digit years up to 50 are 20xx.
bool ReadRfc850(std::string_view value, DateFields& date)
{
    // Reached only when the value holds ", ", so this drops the weekday; hyphens become blanks so
    // "06-Nov-94" reads as three fields.
    std::string rest(value.substr(value.find(", ") + 2));
    for (char& c : rest)
        if (c == '-')
            c = ' ';
    FieldReader in(rest);
    if (!(in.Number(date.day) && ReadMonth(in, date) && in.Number(date.year) && ReadClock(in, date)))
        return false;
    // 94 gives 1994, 07 gives 2007.
    date.year += date.year <= 50 ? 2000 : 1900;
    return true;
}

}  // namespace

std::optional<time_t> ParseHttpDate(std::string_view value)
{
    DateFields date;
    bool read = false;
    // "Sun " means asctime and "Sun," RFC 1123; "Sunday," has a letter there, so only the search
    // for ", " reaches RFC 850.
    if (value.size() > 3 && value[3] == ' ')
        read = ReadAsctime(value, date);
    else if (value.size() > 3 && value[3] == ',')
        read = ReadRfc1123(value, date);
    else if (value.find(", ") != std::string_view::npos)
        read = ReadRfc850(value, date);
    // A year of 0 counts as unread, so a value naming year 0 is refused too.
    if (!read || date.year == 0)
        return std::nullopt;

    int64_t seconds = (DaysFromCivil(date.year, date.month, date.day) * 24 + date.hour) * 3600 + date.minute * 60 +
                      date.second;
    // The minute is recovered from the total, rounded toward minus infinity so that times before
    // 1970 agree: minute 61 of 08:61 carries into 09:01, whose minute 1 differs from 61, so the
    // value is refused.
    int64_t minutes = seconds >= 0 ? seconds / 60 : -((59 - seconds) / 60);  // rounded down
    int64_t minuteOfHour = minutes % 60 < 0 ? minutes % 60 + 60 : minutes % 60;
    if (minuteOfHour != date.minute)
        return std::nullopt;
    return static_cast<time_t>(seconds);
}
