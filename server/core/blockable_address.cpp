#include "server/core/blockable_address.h"

#include "support/text.h"

namespace {

constexpr int kParts = 4;

// One part: 1 to 3 digits, no leading zero, at most 255.
bool IsAddressPart(std::string_view part)
{
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
        return false;
    int value = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

}  // namespace

std::optional<std::string> BlockableAddress(std::string_view typed)
{
    std::string_view address = TrimView(typed);
    std::string_view rest = address;
    for (int part = 0; part < kParts; ++part) {
        size_t dot = rest.find('.');
        bool last = part == kParts - 1;
        if (last != (dot == std::string_view::npos) || !IsAddressPart(rest.substr(0, dot)))
            return std::nullopt;
        rest.remove_prefix(last ? rest.size() : dot + 1);
    }
    return std::string(address);
}
