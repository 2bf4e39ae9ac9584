/*
 * Tests the contacts text format and its file handling. ParseContacts reads lines last first,
 * splits each at its last comma and trims blanks; it drops blank lines and lines whose address
 * part has no "@". IsValidContact and CheckContact decide what a contact may hold, and
 * CheckContact names the field at fault and why. AppendContact, RewriteContacts, ContactsFileText
 * and LoadContacts write and read the file with CRLF line ends, inside a temporary profile. The
 * round-trip tests show that an accepted name comes back as typed, that a rewrite reverses order
 * relative to reading, and that each field is cut to 255 characters.
 */
#include "lanterne/contacts.h"

#include "lanterne/lanterne_settings.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

namespace {

// Four lines: a valid one, a blank one, one padded with blanks, and one whose address has no "@".
const std::string kFourLines =
    "Ann,ann@example.com\r\n"
    "\r\n"
    "  Bob  ,  bob@example.org  \r\n"
    "Carl,carl.example.com\r\n";

}  // namespace

// Bob comes first because the last usable line goes on top. Carl and the blank line are dropped.
TEST(Contacts, FourLineFileGivesBobAboveAnnAndSkipsCarl)
{
    ContactList expected = {{"Bob", "bob@example.org"}, {"Ann", "ann@example.com"}};
    EXPECT_EQ(ParseContacts(kFourLines), expected);
}

TEST(Contacts, LineShapes)
{
    // The cases cover line ends, a byte-order mark, where the comma falls and blank-only names.
    // "\t ,x@y" gives an empty name because the parser trims but does not validate. The last case
    // mixes CRLF and LF and still comes out reversed.
    struct Case {
        const char* text;
        ContactList expected;
    } cases[] = {
        {"Ann,ann@x.org\n", {{"Ann", "ann@x.org"}}},  // LF only
        {"Ann,ann@x.org", {{"Ann", "ann@x.org"}}},    // no line end
        {"\xEF\xBB\xBF"
         "Ann,ann@x.org\r\n",
         {{"Ann", "ann@x.org"}}},                                         // byte-order mark
        {"Ann ann@x.org\r\n", {}},                                        // no comma: no address part
        {"Smith, John,john@x.org\r\n", {{"Smith, John", "john@x.org"}}},  // the last comma splits
        {"Smith, John,john.x.org\r\n", {}},                               // and leaves no "@"
        {"\t ,x@y\r\n", {{"", "x@y"}}},                                   // read as it stands
        {"\r\n\n \t\r\n", {}},
        {"A,a@x\r\nB,b@x\nC,c@x\r\n", {{"C", "c@x"}, {"B", "b@x"}, {"A", "a@x"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseContacts(c.text), c.expected) << c.text;
}

TEST(Contacts, TenThousandLinesReadInReverse)
{
    // 10000 numbered lines check the reversed order at scale: front holds the last line's name and
    // back holds the first line's address.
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
    // IsValidContact also refuses a line break in either part, which matches the one-line rule
    // CheckContact gives as its reason.
    EXPECT_TRUE(IsValidContact({"Ann", "ann@x.org"}));
    EXPECT_FALSE(IsValidContact({"", "ann@x.org"}));
    EXPECT_FALSE(IsValidContact({"Ann", ""}));
    EXPECT_FALSE(IsValidContact({"Ann", "ann.x.org"}));
    EXPECT_FALSE(IsValidContact({"Ann", "ann@x.org\r\nBcc: all@x.org"}));
    EXPECT_FALSE(IsValidContact({"Ann\nBob", "ann@x.org"}));
}

// Each refusal names the field to correct and says why; the reasons differ,
// so the person learns what to change.
TEST(Contacts, CheckNamesTheFieldAndTheReason)
{
    using Field = ContactProblem::Field;
    // reasonHolds is a piece of text to look for in the reason. An empty piece matches any reason,
    // so the last check below is the one that requires an empty reason for Field::None.
    struct Case {
        Contact contact;
        Field field;
        const char* reasonHolds;
    } const cases[] = {
        {{"Smith, John", "john@x.org"}, Field::None, ""},
        {{"", "ann@x.org"}, Field::Name, "name"},
        {{"Ann\nBob", "ann@x.org"}, Field::Name, "one line"},
        {{std::string(256, 'n'), "ann@x.org"}, Field::Name, "255"},
        {{"Ann", ""}, Field::Email, "e-mail address"},
        {{"Ann", "ann.x.org"}, Field::Email, "\"@\""},
        {{"Ann", "ann@x.org,bob@x.org"}, Field::Email, "comma"},
        {{"Ann", std::string(250, 'a') + "@x.org"}, Field::Email, "255"},
        {{"Ann", "ann @x.org"}, Field::Email, "blanks"},
        {{"Ann", "@x.org"}, Field::Email, "both sides"},
        {{"Ann", "<ann@x.org>"}, Field::Email, "\"<\""},
    };
    // Limit cases: 256 'n' goes past 255, and 250 'a' plus "@x.org" makes 256 characters, so both
    // are refused with "255" in the reason.
    for (const Case& c : cases) {
        ContactProblem problem = CheckContact(c.contact);
        EXPECT_EQ(problem.field, c.field) << c.contact.name << " " << c.contact.email;
        EXPECT_NE(problem.reason.find(c.reasonHolds), std::string::npos) << problem.reason;
        // The reason is empty exactly when no field is at fault.
        EXPECT_EQ(problem.reason.empty(), c.field == Field::None) << problem.reason;
    }
}

// Whatever name the dialog accepts comes back from the file as it was
// typed (less blanks at its ends, which the dialog trims as the reader
// does), through an append and through a rewrite.
TEST(Contacts, AnyAcceptedNameSurvivesTheFile)
{
    // Names the dialog accepts: commas anywhere, quotes and brackets, multi-byte UTF-8 and a tab
    // inside. The seventh one has blanks at its ends that TypedContact trims.
    const char* const names[] = {
        "Smith, John",
        "a,b,,c",
        "ends with a comma,",
        ",starts with a comma",
        "ann@home, Ann",
        "O'Brien \"Bob\" ; [work] = #1",
        "\tZo\xC3\xAB \xC3\x9Crs, \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x98\x80  ",
        "tab\tinside",
    };
    // Each pass adds three characters in four bytes, so 85 passes give 255 characters and 340
    // bytes, the most the limit allows.
    std::string longName;
    for (int i = 0; i < 85; ++i)
        longName += ", \xC3\xA9";  // 255 characters, 85 commas
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    const std::string path = ContactsFilePath();
    ContactList typed;
    // Inserting at the front works like adding at the top. names[0] ends at the back, and after
    // longName goes in, typed[2] is the seventh name, trimmed.
    for (std::string_view name : names)
        typed.insert(typed.begin(), TypedContact(name, " friend@example.org "));
    typed.insert(typed.begin(), TypedContact(longName, "x@y.org"));
    for (const Contact& contact : typed)
        ASSERT_TRUE(IsValidContact(contact)) << contact.name;
    EXPECT_EQ(typed.back().name, "Smith, John");
    EXPECT_EQ(typed[2].name, "Zo\xC3\xAB \xC3\x9Crs, \xE5\x90\x8D\xE5\x89\x8D \xF0\x9F\x98\x80");
    EXPECT_EQ(typed.front().email, "x@y.org");

    // Appending from the bottom row up puts the top row on the file's last line, so reading gives
    // typed back in the same order.
    for (auto it = typed.rbegin(); it != typed.rend(); ++it)
        ASSERT_TRUE(AppendContact(path, *it));
    EXPECT_EQ(LoadContacts(path), typed);
    // A rewrite puts the top row first, and reading puts the last line on top.
    ASSERT_TRUE(RewriteContacts(path, typed));
    EXPECT_EQ(LoadContacts(path), ContactList(typed.rbegin(), typed.rend()));
}

TEST(Contacts, RemovalRewritesTheListTopRowFirstWithCrLf)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    std::string path = ContactsFilePath();
    profile.Write(path, kFourLines);
    // The file exists, so the optional has a value; the list is Bob then Ann, and index 1 is Ann.
    ContactList contacts = *LoadContacts(path);
    contacts.erase(contacts.begin() + 1);  // Ann
    ASSERT_TRUE(RewriteContacts(path, contacts));
    // Only Bob is written: a rewrite writes the list, so the old blank line and Carl's line
    // disappear.
    EXPECT_EQ(profile.Read(path), "Bob,bob@example.org\r\n");
}

TEST(Contacts, RewriteCutsFieldsTo255Characters)
{
    // Both fields are cut to 255 characters. The "@" sits at position 300 of the address, so it is
    // cut off with the rest.
    std::string longName(300, 'n');
    std::string longMail = std::string(299, 'm') + "@";
    std::string text = ContactsFileText({{longName, longMail}});
    EXPECT_EQ(text, std::string(255, 'n') + "," + std::string(255, 'm') + "\r\n");
    // Characters, not bytes: a two-byte letter is never split.
    std::string accented;
    // 300 two-byte sequences make 600 bytes. Cutting at 255 characters leaves 510 bytes, which are
    // checked before the separator.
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
    // With no file, LoadContacts returns no value at all rather than an empty list.
    EXPECT_FALSE(LoadContacts(path).has_value());
    ASSERT_TRUE(AppendContact(path, {"Ann", "ann@x.org"}));
    ASSERT_TRUE(AppendContact(path, {"Smith, John", "john@x.org"}));
    // A name containing a comma is written as it is; reading splits at the last comma, so it comes
    // back whole.
    EXPECT_EQ(profile.Read(path), "Ann,ann@x.org\r\nSmith, John,john@x.org\r\n");
    ContactList expected = {{"Smith, John", "john@x.org"}, {"Ann", "ann@x.org"}};
    EXPECT_EQ(*LoadContacts(path), expected);
}

TEST(Contacts, AppendAfterALastLineWithoutLineEndStartsANewLine)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    // The existing text has no line end, so the append must add CRLF first or Bob's line would
    // join Ann's address.
    profile.Write(ContactsFilePath(), "Ann,ann@x.org");
    ASSERT_TRUE(AppendContact(ContactsFilePath(), {"Bob", "bob@x.org"}));
    EXPECT_EQ(profile.Read(ContactsFilePath()), "Ann,ann@x.org\r\nBob,bob@x.org\r\n");
}

TEST(Contacts, UnwritableFolderFailsWithoutHarm)
{
    TempProfile profile;
    // The missing folder makes both writes return false.
    std::string path = profile.home + "/missing/contacts.txt";
    EXPECT_FALSE(AppendContact(path, {"Ann", "ann@x.org"}));
    EXPECT_FALSE(RewriteContacts(path, {{"Ann", "ann@x.org"}}));
}
