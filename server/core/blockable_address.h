// What the IP Blocking dialog accepts as an address to block: an IPv4
// address in the dotted form the server compares client addresses with
// ("192.168.0.10": four numbers 0-255, no leading zeros), so that an entry
// made by a typo never sits in the list matching nobody.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kBlockAddressPrompt = "Please Enter An IP Address to Block";
inline constexpr std::string_view kBlockAddressDefault = "0.0.0.0";
inline constexpr std::string_view kBlockAddressRefused =
    "Only an IPv4 address in dotted form, such as 192.168.0.10, can be blocked.";

// The address to block for what was typed (blanks around it dropped), or
// nothing when it is not a dotted IPv4 address.
std::optional<std::string> BlockableAddress(std::string_view typed);
