/*
 * Checks how an email template is read from and written to its file in the profile's data folder.
 * Fields and keys that are missing keep their defaults. The file uses a [Template] section with
 * UseName, Greeting, Subject and Body keys. Values are quoted, with backslash escapes, so that
 * line ends stay on one line. Values are cut at 255 characters, and UseName is read tolerantly.
 * Each file test makes a TempProfile before calling TemplateFilePath so the path lands in a
 * throwaway folder, and it makes the data folder before any write.
 */
#include "lanterne/email_template.h"

#include "lanterne/lanterne_settings.h"
#include "lanterne/text_shape.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

TEST(EmailTemplate, DefaultsWhenTheFileIsMissing)
{
    // No data folder is made here, so the file cannot exist and every field must come out as its
    // default.
    TempProfile profile;
    EmailTemplate loaded = LoadTemplate(TemplateFilePath());
    EXPECT_TRUE(loaded.useName);
    EXPECT_EQ(loaded.greeting, "Hello");
    EXPECT_EQ(loaded.subject, "My Internet Address");
    EXPECT_EQ(loaded.body,
              "It's DATE TIME.\r\nMy internet address has changed\r\nfrom OLD_ADDRESS to NEW_ADDRESS\r\n\r\nCheers!");
    EXPECT_EQ(loaded.sampleName, "Friend");
}

TEST(EmailTemplate, MultiLineBodyAndUseNameOffSurviveSaveAndLoad)
{
    TempProfile profile;
    // SaveTemplate and profile.Write both need the data folder, so every test that writes a file
    // makes it first.
    ASSERT_TRUE(MakeLanterneDataDir());
    EmailTemplate saved;
    saved.useName = false;
    saved.greeting = " Hi there ";
    // Quotes and a backslash must be stored as escapes that decode back exactly.
    saved.subject = "\"Quoted\" C:\\path";
    // Adds a bare LF, a tab, and the two characters backslash and n; after loading, the LF must be
    // a real line end and the backslash-n must stay two plain characters.
    saved.body += "\n\ttabbed \\n not a line end";
    ASSERT_TRUE(SaveTemplate(TemplateFilePath(), saved));
    std::string text = profile.Read(TemplateFilePath());
    EXPECT_NE(text.find("[Template]\r\n"), std::string::npos);
    EXPECT_NE(text.find("UseName=FALSE\r\n"), std::string::npos);
    // The body is stored quoted, and the CR LF of the default body becomes the four characters
    // backslash r backslash n, so the value fits on one line.
    EXPECT_NE(text.find("Body=\"It's DATE TIME.\\r\\nMy internet"), std::string::npos);

    EmailTemplate loaded = LoadTemplate(TemplateFilePath());
    EXPECT_FALSE(loaded.useName);
    EXPECT_EQ(loaded.greeting, saved.greeting);
    EXPECT_EQ(loaded.subject, saved.subject);
    EXPECT_EQ(loaded.body, saved.body);
}

TEST(EmailTemplate, PlainFileIsReadAsItStands)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    // A hand-written file with a comment line, lower-case section and key names, and unquoted
    // values. The checks show that names match whatever their case and that an unquoted value is
    // taken as it stands, single backslash included.
    profile.Write(TemplateFilePath(),
                  "; written by hand\r\n[template]\r\nusename=TRUE\r\nGreeting=Dear\r\n"
                  "Subject=New address C:\\temp\r\nBody=It's OLD_ADDRESS now NEW_ADDRESS\r\n");
    EmailTemplate loaded = LoadTemplate(TemplateFilePath());
    EXPECT_TRUE(loaded.useName);
    EXPECT_EQ(loaded.greeting, "Dear");
    EXPECT_EQ(loaded.subject, "New address C:\\temp");
    EXPECT_EQ(loaded.body, "It's OLD_ADDRESS now NEW_ADDRESS");

    // Saving keeps the comment and writes the four keys in place.
    ASSERT_TRUE(SaveTemplate(TemplateFilePath(), loaded));
    // After saving, the comment, the header's spelling and the key's spelling all stay, and the
    // values are written in their existing places.
    std::string text = profile.Read(TemplateFilePath());
    EXPECT_TRUE(text.starts_with("; written by hand\r\n[template]\r\nusename=TRUE\r\n")) << text;
}

TEST(EmailTemplate, MissingKeysKeepTheirDefaults)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    // Only LF line ends and a single key; the other three fields must keep their defaults.
    profile.Write(TemplateFilePath(), "[Template]\nSubject=Moved\n");
    EmailTemplate loaded = LoadTemplate(TemplateFilePath());
    EXPECT_EQ(loaded.subject, "Moved");
    EXPECT_EQ(loaded.greeting, "Hello");
    EXPECT_TRUE(loaded.useName);
    EXPECT_EQ(loaded.body, EmailTemplate::kDefaultBody);
}

TEST(EmailTemplate, UseNameTexts)
{
    struct Case {
        const char* stored;
        bool on;
    } cases[] = {
        {"TRUE", true}, {"FALSE", false}, {"false", false}, {" False ", false}, {"0", false},
        {"1", true},    {"yes", true},    {"", true},       {"maybe", true},
    };
    // UseName is off only for some casing of FALSE, blanks trimmed, or for "0". Any other text
    // turns it on, and that includes the empty text and "maybe".
    for (const Case& c : cases)
        EXPECT_EQ(ReadUseName(c.stored), c.on) << c.stored;
}

TEST(EmailTemplate, ValuesOver255CharactersAreCut)
{
    TempProfile profile;
    ASSERT_TRUE(MakeLanterneDataDir());
    // 400 characters is more than the 255 that a value may keep.
    std::string longText(400, 'x');
    profile.Write(TemplateFilePath(), "[Template]\r\nGreeting=" + longText + "\r\nSubject=" + longText + "\r\nBody=\"" +
                                          std::string(200, 'a') + "\\r\\n" + longText + "\"\r\n");
    EmailTemplate loaded = LoadTemplate(TemplateFilePath());
    EXPECT_EQ(loaded.greeting, std::string(255, 'x'));
    EXPECT_EQ(loaded.subject, std::string(255, 'x'));
    // The cap counts decoded characters: 200 a's plus the two-character CR LF leave room for 53
    // x's, since 200 + 2 + 53 = 255.
    EXPECT_EQ(loaded.body, std::string(200, 'a') + "\r\n" + std::string(53, 'x'));
}

TEST(EmailTemplate, StoredFormRoundTrips)
{
    const char* values[] = {
        "", "plain", " edge blanks ", "\"quoted\"", "a\\b", "line\r\nbreak\nand\rmore", "tab\there", "\"", "\\"};
    // Every value, including the empty one, a lone quote and a lone backslash, must encode to one
    // line and decode back to itself.
    for (const char* value : values) {
        std::string stored = EncodeTemplateValue(value);
        EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos) << value;
        EXPECT_EQ(DecodeTemplateValue(stored), value) << stored;
    }
    // Text that needs no escape is stored unchanged, with no added quotes.
    EXPECT_EQ(EncodeTemplateValue("plain text"), "plain text");
}

TEST(TextShape, EditorTextGetsCrLfLineEnds)
{
    // Bare LF and bare CR both become CR LF, and an existing CR LF is not doubled. Unlike
    // CrLfText, no line end is added at the close.
    EXPECT_EQ(WithCrLfLineEnds("a\nb\r\nc\rd"), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(WithCrLfLineEnds("last\n"), "last\r\n");
    EXPECT_EQ(WithCrLfLineEnds(""), "");
}
