/*
 * Checks the texts that fill a change notice. These are the date and time words, the four key
 * replacements built from old address, new address and time, and how ReplaceKeys applies them.
 * They also include how an address is written so a friend can paste it: IPv6 inside a bracketed
 * http URL, and IPv4-mapped addresses shown as IPv4. Finally they cover the body and preview built
 * from an EmailTemplate. SampleTime gives a fixed broken-down time so no expected text depends on
 * the clock.
 */
#include "lanterne/notice_text.h"

#include <gtest/gtest.h>

namespace {

// Wednesday 24 September 2003, 14:05:02.
std::tm SampleTime()
{
    // tm_year counts from 1900 and tm_mon from 0. tm_wday is set by hand because nothing here
    // normalises the struct.
    std::tm t{};
    t.tm_year = 103;
    t.tm_mon = 8;
    t.tm_mday = 24;
    t.tm_wday = 3;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 2;
    return t;
}

}  // namespace

TEST(NoticeText, DateAndTimeTexts)
{
    EXPECT_EQ(DateText(SampleTime()), "Wednesday September 24 2003");
    EXPECT_EQ(TimeText(SampleTime()), "14:05:02");
}

TEST(NoticeText, SubstitutionOrderAndRules)
{
    // One replacement each for OLD_ADDRESS, NEW_ADDRESS, DATE and TIME.
    Replacements list = NoticeSubstitutions("192.168.0.5", "192.168.0.9", SampleTime());
    EXPECT_EQ(list.size(), 4u);

    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"from OLD_ADDRESS to NEW_ADDRESS", "from 192.168.0.5 to 192.168.0.9"},
        {"NEW_ADDRESS NEW_ADDRESS", "192.168.0.9 192.168.0.9"},
        {"UPDATED", "UPWednesday September 24 2003D"},                // inside a longer word too
        {"date Date DATE", "date Date Wednesday September 24 2003"},  // case matters
        {"TIMEDATE", "14:05:02Wednesday September 24 2003"},
        {"", ""},
    };
    // Keys are replaced wherever they occur, even inside a longer word, and only with exact case;
    // "TIMEDATE" shows that two adjacent keys are both found.
    for (const Case& c : cases)
        EXPECT_EQ(ReplaceKeys(c.text, list), c.expected) << c.text;

    // A value put in is never searched again.
    Replacements tricky = {{"OLD_ADDRESS", "NEW_ADDRESS"}, {"NEW_ADDRESS", "x"}};
    // The first pair's output must not be searched again by the second pair, so the result is
    // NEW_ADDRESS and not x.
    EXPECT_EQ(ReplaceKeys("OLD_ADDRESS", tricky), "NEW_ADDRESS");
}

TEST(NoticeText, AddressesAreWrittenSoThatAFriendCanPasteThem)
{
    struct Case {
        const char* address;
        const char* written;
    } const cases[] = {
        {"192.168.0.5", "192.168.0.5"},
        {"2001:db8::5", "http://[2001:db8::5]/"},
        {"2001:DB8:0:0::5", "http://[2001:db8::5]/"},
        {"::ffff:192.168.0.5", "192.168.0.5"},
        {"", ""},
        {"host.example", "host.example"},
    };
    // IPv6 comes out compressed and in lower case, so "2001:DB8:0:0::5" and "2001:db8::5" read the
    // same. The ::ffff: prefix is dropped from a mapped IPv4 address, and host names and the empty
    // text pass through unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(PasteableAddress(c.address), c.written) << c.address;

    Replacements list = NoticeSubstitutions("192.168.0.5", "2001:db8:1:2::5", SampleTime());
    EXPECT_EQ(ReplaceKeys("from OLD_ADDRESS to NEW_ADDRESS", list), "from 192.168.0.5 to http://[2001:db8:1:2::5]/");
    EmailTemplate emailTemplate;
    emailTemplate.sampleAddress = "2001:db8::5";
    // The preview puts sampleAddress in place of both the old and the new address.
    std::string preview = PreviewText(emailTemplate, false, SampleTime());
    EXPECT_NE(preview.find("from http://[2001:db8::5]/ to http://[2001:db8::5]/"), std::string::npos) << preview;
}

TEST(NoticeText, BodyWithAndWithoutTheName)
{
    EmailTemplate emailTemplate;
    Replacements list = NoticeSubstitutions("192.168.0.5", "192.168.0.9", SampleTime());
    std::string expectedBody =
        "It's Wednesday September 24 2003 14:05:02.\r\nMy internet address has changed\r\n"
        "from 192.168.0.5 to 192.168.0.9\r\n\r\nCheers!";
    // With useName on, the greeting, a blank, the name and a comma come before the body, followed
    // by two bare LFs. The body keeps its own CR LF line ends.
    EXPECT_EQ(NoticeBody(emailTemplate, "Ann", list), "Hello Ann,\n\n" + expectedBody);
    emailTemplate.useName = false;
    EXPECT_EQ(NoticeBody(emailTemplate, "Ann", list), expectedBody);
}

TEST(NoticeText, PreviewUsesStoredMembersSampleAddressAndSubstitutesTheSubject)
{
    EmailTemplate emailTemplate;
    emailTemplate.subject = "Moved at TIME";
    emailTemplate.body = "OLD_ADDRESS -> NEW_ADDRESS on DATE";
    emailTemplate.sampleAddress = "10.0.0.7";
    // The preview is "Subject:" with no blank, the substituted subject, and two LFs, then the
    // body. When useName is on, the body is greeted with sampleName, which defaults to Friend.
    EXPECT_EQ(PreviewText(emailTemplate, true, SampleTime()),
              "Subject:Moved at 14:05:02\n\nHello Friend,\n\n10.0.0.7 -> 10.0.0.7 on Wednesday September 24 2003");
    EXPECT_EQ(PreviewText(emailTemplate, false, SampleTime()),
              "Subject:Moved at 14:05:02\n\n10.0.0.7 -> 10.0.0.7 on Wednesday September 24 2003");
}
