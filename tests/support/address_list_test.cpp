// Address lists as settings hold them: what to listen on, and which
// addresses and prefixes a setting names.
#include "support/address_list.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Texts(const std::vector<IpAddress>& addresses)
{
    std::vector<std::string> texts;
    for (const IpAddress& address : addresses)
        texts.push_back(address.ToString());
    return texts;
}

}  // namespace

// Tabs, CR and LF count as blanks too, and runs of separators or empty fields between commas give
// no entry, so " , " yields an empty list rather than empty strings.
TEST(AddressList, EntriesAreSeparatedByBlanksOrCommas)
{
    using Entries = std::vector<std::string_view>;
    EXPECT_EQ(AddressListEntries("127.0.0.1 ::1"), (Entries{"127.0.0.1", "::1"}));
    EXPECT_EQ(AddressListEntries("127.0.0.1,::1"), (Entries{"127.0.0.1", "::1"}));
    EXPECT_EQ(AddressListEntries(" a ,, b\t,\r\nc "), (Entries{"a", "b", "c"}));
    EXPECT_EQ(AddressListEntries("one"), (Entries{"one"}));
    EXPECT_EQ(AddressListEntries(""), Entries{});
    EXPECT_EQ(AddressListEntries(" , "), Entries{});
}

TEST(AddressList, BindingAddresses)
{
    // Each case gives the input, the addresses expected in order once duplicates fold together,
    // and one message fragment per expected problem.
    struct Case {
        std::string_view text;
        std::vector<std::string> addresses;
        // Matched with find rather than equality, so only the quoted entry and its reason must
        // appear, e.g. "\"a\" is not" matches the message for "a".
        std::vector<std::string> problems;  // a part of each sentence
    } const cases[] = {
        {"127.0.0.1", {"127.0.0.1"}, {}},
        {"127.0.0.1 ::1", {"127.0.0.1", "::1"}, {}},
        {"127.0.0.1,::1", {"127.0.0.1", "::1"}, {}},
        {" 0.0.0.0 , :: ", {"0.0.0.0", "::"}, {}},
        {"[::1]", {"::1"}, {}},
        {"2001:DB8::5", {"2001:db8::5"}, {}},
        {"::ffff:127.0.0.1", {"127.0.0.1"}, {}},
        {"::1 ::1 0:0::1 127.0.0.1 ::ffff:127.0.0.1", {"::1", "127.0.0.1"}, {}},  // each once
        {"169.254.1.2", {"169.254.1.2"}, {}},                                     // IPv4 link-local needs no interface
        {"fd00::7", {"fd00::7"}, {}},
        {"", {}, {"no address is given"}},
        {" ,  ", {}, {"no address is given"}},
        {"garbage", {}, {"\"garbage\" is not an IP address"}},
        {"127.0.0.1 1.2.3.4.5", {"127.0.0.1"}, {"\"1.2.3.4.5\" is not an IP address"}},
        {"127.0.0.1:8080", {}, {"\"127.0.0.1:8080\" is not an IP address"}},
        {"fe80::1", {}, {"\"fe80::1\" is a link-local address"}},
        {"fe80::1%eth0 ::1", {"::1"}, {"\"fe80::1%eth0\" names an interface"}},
        {"[fe80::1%25eth0]", {}, {"\"[fe80::1%25eth0]\" names an interface"}},
        {"a b", {}, {"\"a\" is not", "\"b\" is not"}},
    };
    for (const Case& c : cases) {
        BindingAddresses read = ParseBindingAddresses(c.text);
        EXPECT_EQ(Texts(read.addresses), c.addresses) << '"' << c.text << '"';
        // ASSERT returns from the test on a count mismatch, so the loop below never indexes past
        // the end of read.problems.
        ASSERT_EQ(read.problems.size(), c.problems.size()) << '"' << c.text << '"';
        // Problems are compared pairwise in input order: for "a b" the first message must name "a"
        // and the second "b".
        for (size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_NE(read.problems[i].find(c.problems[i]), std::string::npos) << read.problems[i];
    }
}

TEST(AddressList, PrefixLists)
{
    // Only the number of problems is checked here; the exact wording is pinned once at the end.
    struct Case {
        std::string_view text;
        std::vector<std::string> prefixes;
        size_t problems;
    } const cases[] = {
        {"", {}, 0},  // nobody named
        {"192.0.2.0/24 2001:db8::/32", {"192.0.2.0/24", "2001:db8::/32"}, 0},
        {"10.0.0.1, 10.0.0.1/32,::ffff:10.0.0.1", {"10.0.0.1"}, 0},
        {"::1", {"::1"}, 0},
        {"10.0.0.0/8 nonsense 2001:db8::/129", {"10.0.0.0/8"}, 2},
    };
    for (const Case& c : cases) {
        PrefixList read = ParsePrefixList(c.text);
        std::vector<std::string> texts;
        for (const IpPrefix& prefix : read.prefixes)
            texts.push_back(prefix.ToString());
        EXPECT_EQ(texts, c.prefixes) << c.text;
        EXPECT_EQ(read.problems.size(), c.problems) << c.text;
    }
    // Pins the full message for an unreadable entry: the quoted input and the two example forms.
    EXPECT_EQ(ParsePrefixList("nonsense").problems,
              std::vector<std::string>{
                  "\"nonsense\" is neither an IP address nor a prefix (such as 192.0.2.0/24 or 2001:db8::/32)"});
}
