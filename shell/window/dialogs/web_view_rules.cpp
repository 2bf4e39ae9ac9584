/*
 * Reads the leading decimal digits as megabytes. The first non-digit ends the number, empty text
 * gives 0, and the result is clamped at the uint32 maximum.
 */
#include "shell/window/dialogs/web_view_rules.h"

#include <algorithm>
#include <limits>

uint32_t PostSizeMbFromText(std::string_view digits)
{
    constexpr uint64_t kCeiling = std::numeric_limits<uint32_t>::max();
    uint64_t megabytes = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        megabytes = std::min<uint64_t>(megabytes * 10 + static_cast<uint64_t>(c - '0'), kCeiling);
    }
    return static_cast<uint32_t>(megabytes);
}
