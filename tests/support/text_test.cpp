// Text helpers, percent-encoding and Base64.
#include "support/text.h"

#include "support/base64.h"
#include "support/url.h"

#include <gtest/gtest.h>

TEST(Text, TrimsFoldsAndComparesIgnoringCase)
{
    // Spaces, tabs, CR and LF are removed from both ends; text made only of these becomes empty.
    EXPECT_EQ(TrimView(" \tHello World\r\n"), "Hello World");
    EXPECT_EQ(TrimView(" \t\r\n"), "");
    // Only ASCII letters change case; the byte 0xC9 passes through untouched.
    EXPECT_EQ(AsciiLowered("Index.HTML\xc9"), "index.html\xc9");
    EXPECT_EQ(AsciiUppered("user-agent"), "USER-AGENT");
    EXPECT_TRUE(EqualsIgnoreCase("Index.HTML", "index.html"));
    EXPECT_TRUE(StartsWithIgnoreCase("Status: 200", "STATUS"));
    // A prefix longer than the text never matches.
    EXPECT_FALSE(StartsWithIgnoreCase("Stat", "STATUS"));
}

TEST(Text, CompareIgnoreCaseOrdersAsciiFolded)
{
    // Only the sign is checked, since (result > 0) - (result < 0) maps any value to -1, 0 or 1.
    // "Z" against "a_" folds to 'z' (0x7A) against 'a' (0x61), giving 1. "\xe9" sorts above "f",
    // so bytes compare as unsigned.
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } const cases[] = {
        {"abc", "ABC", 0}, {"", "", 0},    {"a", "B", -1},   {"B", "a", 1}, {"ab", "abc", -1},
        {"abc", "Ab", 1},  {"Z", "a_", 1}, {"\xe9", "f", 1}, {"", "a", -1}, {"index.HTML", "Index.html", 0},
    };
    for (const Case& c : cases) {
        int result = CompareIgnoreCase(c.a, c.b);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Text, BytesAreShortAndReadable)
{
    struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},   {1, "1 byte"},       {1023, "1023 bytes"},   {1024, "1.0 KB"},
        {1536, "1.5 KB"}, {1258291, "1.2 MB"}, {5368709120, "5.0 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteCountText(c.count), c.text) << c.count;
}

TEST(Url, DecodesAndEncodes)
{
    struct {
        std::string encoded;
        std::string decoded;
    } decodes[] = {
        {"a%20b", "a b"}, {"%41%62", "Ab"}, {"100%", "100%"}, {"%zz", "%zz"},
        {"%4", "%4"},     {"a+b", "a+b"},   {"%2e%2E", ".."}, {"%00x", std::string("\0x", 2)},
    };
    for (const auto& c : decodes)
        EXPECT_EQ(UrlDecode(c.encoded), c.decoded) << c.encoded;
    // Letters and '/' stay, while space, '&', '<' and '>' become escapes with uppercase hex.
    EXPECT_EQ(UrlEncode("/My Files/a&b<c>.txt"), "/My%20Files/a%26b%3Cc%3E.txt");
    EXPECT_EQ(UrlDecode(UrlEncode("\xC3\xBCn code")), "\xC3\xBCn code");
}

TEST(Url, ControlBytesAloneAreEncoded)
{
    struct {
        std::string text;
        // Only bytes below 0x20 and 0x7F are rewritten. Space, '~', '%' and UTF-8 bytes stay, so
        // the "\r\n" case cannot start a second header line.
        std::string encoded;
    } cases[] = {
        {"/plain/\xC3\xBCn file %41.txt", "/plain/\xC3\xBCn file %41.txt"},  // nothing to encode
        {"", ""},
        {"/a\r\nSet-Cookie: x", "/a%0D%0ASet-Cookie: x"},
        {std::string("/nul\0end", 8), "/nul%00end"},
        {"\x7F\x1F ~", "%7F%1F ~"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeControlBytes(c.text), c.encoded) << c.encoded;
}

TEST(Base64, DecodesWithAndWithoutPadding)
{
    // out is overwritten by each call. Padding is optional, a single leftover character cannot
    // form a byte, and '$' is outside the alphabet.
    std::string out;
    EXPECT_TRUE(Base64Decode("dXNlcjpwYXNz", out));
    EXPECT_EQ(out, "user:pass");
    EXPECT_TRUE(Base64Decode("YQ==", out));
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(Base64Decode("YQ", out));
    EXPECT_EQ(out, "a");
    EXPECT_TRUE(Base64Decode("", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(Base64Decode("a", out));
    EXPECT_FALSE(Base64Decode("ab$d", out));
}
