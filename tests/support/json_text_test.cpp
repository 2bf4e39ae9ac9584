#include "support/json_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Json(std::string_view text)
{
    std::string out = "x";  // appended to, never replaced
    AppendJsonString(out, text);
    // Dropping the sentinel leaves only what was appended; a call that cleared the string first
    // would lose the opening quote and fail every case.
    return out.substr(1);
}

}  // namespace

TEST(JsonText, EscapesWhatJsonRequires)
{
    struct {
        // A std::string rather than a const char*, so the case with an embedded NUL keeps all five
        // of its bytes.
        std::string text;
        const char* json;
    } cases[] = {
        {"", "\"\""},
        {"plain name.txt", "\"plain name.txt\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"a/b<c>&'", "\"a/b<c>&'\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Json(c.text), c.json) << c.text;
}

// Valid UTF-8 stands as it is; each maximal invalid part becomes one U+FFFD.
TEST(JsonText, KeepsUtf8AndReplacesWhatIsNot)
{
    // Expected results count copies of this U+FFFD. E0 80 AF gives three, because 80 cannot follow
    // E0 in a shortest form and so no byte joins another. E6 97 is a valid start that is cut
    // short, so it gives one.
    const std::string r = "\xEF\xBF\xBD";
    struct {
        std::string text;
        std::string json;
        const char* what;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9", "two bytes"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "three bytes"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "four bytes"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "U+10FFFF"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD", "U+FFFD itself"},
        {"a\xFF"
         "b",
         "a" + r + "b", "a byte that never starts a character"},
        {"\x80\x80", r + r, "lone continuation bytes, one each"},
        {"\xC0\xAF", r + r, "an overlong slash"},
        {"\xC1\xBF", r + r, "an overlong C1"},
        {"\xE0\x80\xAF", r + r + r, "an overlong three-byte form"},
        {"\xED\xA0\x80", r + r + r, "a surrogate"},
        {"\xF4\x90\x80\x80", r + r + r + r, "above U+10FFFF"},
        {"\xF5\x80", r + r, "F5 starts nothing"},
        {"\xE6\x97", r, "a cut three-byte character"},
        {"\xE6\x97x", r + "x", "cut short before ASCII"},
        {"\xF0\x9F\x98", r, "a cut four-byte character"},
        {"\xC3", r, "a lead byte at the end"},
        {"\xC3\"", r + "\\\"", "a lead byte before a quote"},
        {"\xE6\x97\xE6\x97\xA5", r + "\xE6\x97\xA5", "a cut character before a whole one"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Json(c.text), "\"" + c.json + "\"") << c.what;
}
