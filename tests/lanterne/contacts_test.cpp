#include "lanterne/contacts.h"

#include <gtest/gtest.h>

#include "lanterne/lanterne_settings.h"
#include "tests/temp_profile.h"

namespace {

const std::string kFourLines =
    "Ann,ann@example.com\r\n"
    "\r\n"
    "  Bob  ,  bob@example.org  \r\n"
    "Carl,carl.example.com\r\n";

}  // namespace

TEST(Contacts, FourLineFileGivesBobAboveAnnAndSkipsCarl)
{
    ContactList expected = {{"Bob", "bob@example.org"}, {"Ann", "ann@example.com"}};
    EXPECT_EQ(ParseContacts(kFourLines), expected);
}

TEST(Contacts, LineShapes)
{
    struct Case {
        const char* text;
        ContactList expected;
    } cases[] = {
        {"Ann,ann@x.org\n", {{"Ann", "ann@x.org"}}},                       // LF only
        {"Ann,ann@x.org", {{"Ann", "ann@x.org"}}},                         // no line end
        {"\xEF\xBB\xBF" "Ann,ann@x.org\r\n", {{"Ann", "ann@x.org"}}},      // byte-order mark
        {"Ann ann@x.org\r\n", {}},                                         // no comma: no address part
        {"Smith, John,john@x.org\r\n", {{"Smith", "John,john@x.org"}}},    // first comma splits
        {"\t ,x@y\r\n", {{"", "x@y"}}},                                    // read as it stands
        {"\r\n\n \t\r\n", {}},
        {"A,a@x\r\nB,b@x\nC,c@x\r\n", {{"C", "c@x"}, {"B", "b@x"}, {"A", "a@x"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseContacts(c.text), c.expected) << c.text;
}

TEST(Contacts, TenThousandLinesReadInReverse)
{
    std::string text;
    for (int i = 0; i < 10000; ++i)
        text += "Name" + std::to_string(i) + ",n" + std::to_string(i) + "@example.com\r\n";
    ContactList contacts = ParseContacts(text);
    ASSERT_EQ(contacts.size(), 10000u);
    EXPECT_EQ(contacts.front().name, "Name9999");
    EXPECT_EQ(contacts.back().email, "n0@example.com");
}

TEST(Contacts, ValidityRefusesEmptyPartsMissingAtAndLineBreaks)
{
    EXPECT_TRUE(IsValidContact({"Ann", "ann@x.org"}));
    EXPECT_FALSE(IsValidContact({"", "ann@x.org"}));
    EXPECT_FALSE(IsValidContact({"Ann", ""}));
    EXPECT_FALSE(IsValidContact({"Ann", "ann.x.org"}));
    EXPECT_FALSE(IsValidContact({"Ann", "ann@x.org\r\nBcc: all@x.org"}));
    EXPECT_FALSE(IsValidContact({"Ann\nBob", "ann@x.org"}));
}

TEST(Contacts, RemovalRewritesTheListTopRowFirstWithCrLf)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    std::string path = ContactsFilePath();
    profile.Write(path, kFourLines);
    ContactList contacts = *LoadContacts(path);
    contacts.erase(contacts.begin() + 1);  // Ann
    ASSERT_TRUE(RewriteContacts(path, contacts));
    EXPECT_EQ(profile.Read(path), "Bob,bob@example.org\r\n");
}

TEST(Contacts, RewriteCutsFieldsTo255Characters)
{
    std::string longName(300, 'n');
    std::string longMail = std::string(299, 'm') + "@";
    std::string text = ContactsFileText({{longName, longMail}});
    EXPECT_EQ(text, std::string(255, 'n') + "," + std::string(255, 'm') + "\r\n");
    // Characters, not bytes: a two-byte letter is never split.
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(ContactsFileText({{accented, "a@b"}}).substr(0, 510), accented.substr(0, 510));
    EXPECT_EQ(ContactsFileText({{accented, "a@b"}}).substr(510), ",a@b\r\n");
}

TEST(Contacts, AppendAddsOneLineAndCreatesTheFile)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    std::string path = ContactsFilePath();
    EXPECT_FALSE(LoadContacts(path).has_value());
    ASSERT_TRUE(AppendContact(path, {"Ann", "ann@x.org"}));
    ASSERT_TRUE(AppendContact(path, {"Smith, John", "john@x.org"}));
    EXPECT_EQ(profile.Read(path), "Ann,ann@x.org\r\nSmith, John,john@x.org\r\n");
    ContactList expected = {{"Smith", "John,john@x.org"}, {"Ann", "ann@x.org"}};
    EXPECT_EQ(*LoadContacts(path), expected);
}

TEST(Contacts, AppendAfterALastLineWithoutLineEndStartsANewLine)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    profile.Write(ContactsFilePath(), "Ann,ann@x.org");
    ASSERT_TRUE(AppendContact(ContactsFilePath(), {"Bob", "bob@x.org"}));
    EXPECT_EQ(profile.Read(ContactsFilePath()), "Ann,ann@x.org\r\nBob,bob@x.org\r\n");
}

TEST(Contacts, UnwritableFolderFailsWithoutHarm)
{
    TempProfile profile;
    std::string path = profile.home + "/missing/contacts.txt";
    EXPECT_FALSE(AppendContact(path, {"Ann", "ann@x.org"}));
    EXPECT_FALSE(RewriteContacts(path, {{"Ann", "ann@x.org"}}));
}
