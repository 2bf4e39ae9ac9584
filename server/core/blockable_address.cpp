/*
 * Parses the trimmed text as an IP prefix and returns its usual text form, or nothing.
 */
#include "server/core/blockable_address.h"

#include "support/ip_prefix.h"
#include "support/text.h"

std::optional<std::string> BlockableAddress(std::string_view typed)
{
    std::optional<IpPrefix> prefix = IpPrefix::Parse(TrimView(typed));
    return prefix ? std::optional(prefix->ToString()) : std::nullopt;
}
