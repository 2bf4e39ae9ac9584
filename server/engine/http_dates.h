// Dates in conditional request headers (RFC 9110, section 5.6.7): the
// RFC 1123 form, the obsolete RFC 850 form and the asctime form.
#pragma once

#include <ctime>
#include <optional>
#include <string_view>

// The form is chosen by the value's fourth character: a blank means
// asctime, a comma RFC 1123; else a value holding ", " is read as RFC 850.
// Fields out of range carry over (day 32 is the first of the next month),
// except the minute, which must stay in 0..59. Nothing for any other text.
std::optional<time_t> ParseHttpDate(std::string_view value);
