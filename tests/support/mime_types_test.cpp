// Media types by extension, from a mime.types text and the built-in table.
#include "support/mime_types.h"

#include <gtest/gtest.h>

namespace {

TEST(MediaTypes, SystemTableFormat)
{
    // A '#' starts a comment, whether at the start of a line or after entries, and a type with no
    // extensions adds nothing. For an extension listed twice, the first line wins.
    MediaTypes table = MediaTypes::Parse(
        "# comment text/plain txt\n"
        "text/html\t\t\t\thtml htm\n"
        "application/x-empty\n"
        "text/x-first   dup # trailing comment ext\n"
        "text/x-second  dup\n");
    struct Case {
        std::string_view extension, type;
    } cases[] = {
        {"html", "text/html"},      {"HTM", "text/html"},        // names on disk keep their case
        {"dup", "text/x-first"},    {"txt", kDefaultMediaType},  // only named in a comment
        {"ext", kDefaultMediaType}, {"", kDefaultMediaType},    {"unknown", kDefaultMediaType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.For(c.extension), c.type) << c.extension;
}

TEST(MediaTypes, BuiltInTableCoversTheSitesOwnFiles)
{
    MediaTypes table = MediaTypes::BuiltIn();
    // .data() turns the default into a const char*, so every element of the initializer list has
    // the same pair type.
    for (auto [extension, type] : {std::pair{"html", "text/html"},
                                   {"jpg", "image/jpeg"},
                                   {"gif", "image/gif"},
                                   {"js", "text/javascript"},
                                   {"css", "text/css"},
                                   {"exe", kDefaultMediaType.data()}})
        EXPECT_EQ(table.For(extension), type) << extension;
}

TEST(MediaTypes, ByFileNameTakesTheTextAfterTheLastDot)
{
    EXPECT_EQ(MediaTypeOfFile("/srv/www/Images/Photo.old.JPG"), "image/jpeg");
    EXPECT_EQ(MediaTypeOfFile("/srv/www.d/README"), kDefaultMediaType);
}

}  // namespace
