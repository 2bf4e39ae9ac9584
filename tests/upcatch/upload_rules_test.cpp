// The upload receiver's rules: the length and the stored names.
#include "upcatch/upload_rules.h"

#include <gtest/gtest.h>

using namespace upcatch;

// FitField gives the value only when it is no longer than the field width; null gives empty, and a
// too-long value gives empty rather than its first bytes.
TEST(UploadRules, EnvironmentValuesThatDoNotFitTheirFieldAreEmpty)
{
    EXPECT_EQ(FitField(nullptr, 19), "");
    EXPECT_EQ(FitField("12345", 5), "12345");
    EXPECT_EQ(FitField("123456", 5), "");
}

// BodyLength skips leading blanks, takes a sign, stops at the first non-digit and gives 0 without
// digits; the value is clamped to the signed 32-bit range, then read as unsigned, so -5 gives
// 2^32-5 = 4294967291 and -99999999999 clamps to -2147483648, read as 2147483648.
TEST(UploadRules, BodyLengthReadsLikeTheCLibrary)
{
    struct Case {
        const char* text;
        uint32_t length;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"123", 123},
        {"  \t42xyz", 42},
        {"+7", 7},
        {"-5", 4294967291u},
        {"2147483647", 2147483647u},
        {"99999999999", 2147483647u},
        {"-99999999999", 2147483648u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BodyLength(c.text), c.length) << c.text;
}

// ClientPath takes the filename parameter from a disposition; StoredBaseName keeps what follows
// the last slash, backslash or drive colon, and refuses names that are empty, all dots, hold
// control bytes such as tab or 0x7f, or are longer than 255 bytes.
TEST(UploadRules, ClientPathAndTheNameStoredForIt)
{
    // Quotes inside the value, semicolons within quotes, parameter order, the parameter name's
    // case and spaces around = do not change the result; \" and %22 both become a quote, while an
    // unquoted or unclosed value, or a disposition with no filename parameter, stores nothing.
    struct Case {
        int line;
        const char* disposition;
        std::optional<std::string> stored;  // none: nothing is stored
    } cases[] = {
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"photo.jpg\"", "photo.jpg"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"C:\\Pictures\\photo.jpg\"",
         "photo.jpg"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"../x.exe\"", "x.exe"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"a/b/x.exe\"", "x.exe"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"D:x.exe\"", "x.exe"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"a \"quoted\" name\"",
         "a \"quoted\" name"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"<b>&'.txt\"", "<b>&'.txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"notes; draft.txt\"",
         "notes; draft.txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"a;b\"; filename=\"x.txt\"", "x.txt"},
        {__LINE__, "Content-Disposition: form-data; filename=\"x.txt\"; name=\"attfile\"", "x.txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; FileName = \"x.txt\" ", "x.txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"caf\xc3\xa9.txt\"", "caf\xc3\xa9.txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"say \\\"hi\\\".txt\"",
         "say \"hi\".txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"say %22hi%22.txt\"", "say \"hi\".txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"a\\\\b.txt\"", "b.txt"},
        {__LINE__, "Content-Disposition: form-data; name=\"filename\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"dir/\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"..\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"a\\.\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"...\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"a/.....\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"...x\"", "...x"},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"x...\"", "x..."},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"bad\tname\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"bell\x7f\"", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=photo.jpg", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"; filename=\"photo.jpg", std::nullopt},
        {__LINE__, "Content-Disposition: form-data; name=\"attfile\"", std::nullopt},
        {__LINE__, "", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<std::string> path = ClientPath(c.disposition);
        // A disposition ClientPath refuses and a name StoredBaseName refuses both give an empty
        // result, so each case names only what is stored.
        std::optional<std::string> stored = path ? StoredBaseName(*path) : std::nullopt;
        EXPECT_EQ(stored, c.stored) << c.line;
    }
    EXPECT_EQ(StoredBaseName(std::string(255, 'n')), std::string(255, 'n'));
    EXPECT_EQ(StoredBaseName("c:\\" + std::string(256, 'n')), std::nullopt);
}

// CandidateName gives the base name for counter 0 and otherwise puts " (n)" before the last dot,
// unless that dot starts the name, so .profile becomes .profile (1); a trailing dot stays after
// the number, and an existing " (1)" is left as it is.
TEST(UploadRules, CandidateNamesAreTheNameThenTheStemNumberedBeforeTheExtension)
{
    struct Case {
        int line;
        const char* baseName;
        std::vector<std::string> candidates;  // counters 0, 1, 2
    } cases[] = {
        {__LINE__, "photo.jpg", {"photo.jpg", "photo (1).jpg", "photo (2).jpg"}},
        {__LINE__, "report.final.doc", {"report.final.doc", "report.final (1).doc", "report.final (2).doc"}},
        {__LINE__, "README", {"README", "README (1)", "README (2)"}},
        {__LINE__, ".profile", {".profile", ".profile (1)", ".profile (2)"}},
        {__LINE__, ".config.json", {".config.json", ".config (1).json", ".config (2).json"}},
        {__LINE__, "trailing.", {"trailing.", "trailing (1).", "trailing (2)."}},
        {__LINE__, "photo (1).jpg", {"photo (1).jpg", "photo (1) (1).jpg", "photo (1) (2).jpg"}},
    };
    for (const Case& c : cases) {
        NameParts parts = SplitName(c.baseName);
        // Each counter from 0 to 2 is checked against the case's list.
        for (unsigned counter = 0; counter < c.candidates.size(); ++counter)
            EXPECT_EQ(CandidateName(parts, counter), c.candidates[counter]) << c.line;
    }
}
