/*
 * Splits address-list settings into entries separated by blanks, tabs, line breaks or commas, then
 * reads each entry either as an address to listen on or as an address or prefix. Valid entries are
 * kept once each in first-seen order; each rejected entry adds one sentence quoting it, so a
 * caller can show every problem at once rather than only the first.
 */
#include "support/address_list.h"

#include <algorithm>

namespace {

constexpr std::string_view kSeparators = " \t\r\n,";

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

template <typename T>
void AddOnce(std::vector<T>& list, const T& item)
{
    // A linear search keeps first-seen order: "::1 ::1" is kept once.
    if (std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

std::string_view WithoutBrackets(std::string_view entry)
{
    // Only a matching pair is stripped: "[::1]" becomes "::1", while "[::1" stays as it is and
    // then fails to parse.
    if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']')
        entry = entry.substr(1, entry.size() - 2);
    return entry;
}

constexpr std::string_view kUseInstead = "; use a global or unique-local address, or \"::\" for all of them";

// An address to listen on, or why the entry cannot be one.
struct BindingEntry {
    std::optional<IpAddress> address;
    std::string problem;
};

BindingEntry ReadBindingEntry(std::string_view entry)
{
    std::string_view text = WithoutBrackets(entry);
    size_t percent = text.find('%');
    // The address is parsed without its "%zone" part, so "fe80::1%eth0" reads as an address and is
    // refused below for naming an interface, not as unreadable.
    std::optional<IpAddress> address = IpAddress::Parse(text.substr(0, percent));
    if (!address)
        return {std::nullopt, Quoted(entry) + " is not an IP address (such as 192.168.0.10 or 2001:db8::10)"};
    if (percent != std::string_view::npos)
        return {std::nullopt, Quoted(entry) + " names an interface: link-local addresses are not listened on" +
                                  std::string(kUseInstead)};
    // Scope alone refuses only IPv6 link-local addresses; an IPv4 address is never refused here
    // for its scope.
    if (address->Scope() == AddressScope::LinkLocal && !address->IsIpv4())
        return {std::nullopt, Quoted(entry) + " is a link-local address, which works only with its interface named" +
                                  std::string(kUseInstead)};
    return {address, {}};
}

}  // namespace

std::vector<std::string_view> AddressListEntries(std::string_view text)
{
    std::vector<std::string_view> entries;
    for (size_t at = text.find_first_not_of(kSeparators); at != std::string_view::npos;
         at = text.find_first_not_of(kSeparators, at)) {
        size_t end = std::min(text.find_first_of(kSeparators, at), text.size());
        entries.push_back(text.substr(at, end - at));
        at = end;
    }
    return entries;
}

BindingAddresses ParseBindingAddresses(std::string_view text)
{
    BindingAddresses result;
    for (std::string_view entry : AddressListEntries(text)) {
        BindingEntry read = ReadBindingEntry(entry);
        if (read.address)
            AddOnce(result.addresses, *read.address);
        else
            result.problems.push_back(std::move(read.problem));
    }
    // An empty or all-separator text yields this single problem, so an empty list is never
    // returned without one.
    if (result.addresses.empty() && result.problems.empty())
        result.problems.push_back("no address is given");
    return result;
}

PrefixList ParsePrefixList(std::string_view text)
{
    PrefixList result;
    for (std::string_view entry : AddressListEntries(text)) {
        // Unlike a binding list, an empty prefix list is not a problem: it yields no prefixes and
        // no problems.
        if (std::optional<IpPrefix> prefix = IpPrefix::Parse(entry))
            AddOnce(result.prefixes, *prefix);
        else
            result.problems.push_back(Quoted(entry) +
                                      " is neither an IP address nor a prefix (such as 192.0.2.0/24 or 2001:db8::/32)");
    }
    return result;
}
