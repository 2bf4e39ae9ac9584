// The initialization-file store: lookups ignoring case, writes that keep
// everything else in the file, and the cheap in-place write.
#include "support/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Text with CRLF line ends, a comment, a stray line before any section, blanks around a key and a
// value, a repeated key, and a second section whose name differs only in case.
constexpr std::string_view kHandEdited =
    "; accounts\r\n"
    "stray line before any section\r\n"
    "[Guest]\r\n"
    "PW = secret \r\n"
    "times=1,2,3\r\n"
    "note=kept\r\n"
    "\r\n"
    "[other]\r\n"
    "pw=first\r\n"
    "pw=second\r\n"
    "[GUEST]\r\n"
    "pw=shadowed\r\n";

TEST(IniDocument, ReadsSectionsAndKeysIgnoringCaseFirstOneCounting)
{
    // Each case is looked up in a different case spelling from the file, which shows that lookups
    // ignore case.
    IniDocument document = IniDocument::Parse(kHandEdited);
    struct Case {
        std::string_view section, key;
        std::optional<std::string_view> value;
    } cases[] = {
        {"guest", "pw", "secret"},  // blanks around key and value are not part of them
        {"GUEST", "Times", "1,2,3"},        {"other", "pw", "first"},  // a repeated key: the first counts
        {"guest", "missing", std::nullopt}, {"nobody", "pw", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(document.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
    // Each name is listed once, spelled as in its first section, so "[GUEST]" adds nothing.
    EXPECT_EQ(document.SectionNames(), (std::vector<std::string>{"Guest", "other"}));
}

TEST(IniDocument, UnchangedDocumentSerializesByteForByte)
{
    // Besides the hand-edited text, a byte-order mark with LF ends and no final line end, and the
    // empty text, must all come back unchanged.
    for (std::string_view text : {kHandEdited, std::string_view("\xEF\xBB\xBF[a]\nk=v"), std::string_view("")})
        EXPECT_EQ(IniDocument::Parse(text).Serialize(), text);
}

TEST(IniDocument, PutChangesOnlyItsLineAndAddsWhatIsMissing)
{
    IniDocument document = IniDocument::Parse(kHandEdited);
    // "PW = secret " becomes "PW = new". The key's spelling and the blanks before the value stay,
    // and the trailing blank goes.
    ASSERT_TRUE(document.Put("guest", "pw", "new"));
    // A missing key goes after the section's last key line, before the blank line that closes it.
    // A missing section goes at the end of the file.
    ASSERT_TRUE(document.Put("guest", "added", "x"));
    ASSERT_TRUE(document.Put("fresh", "pw", "y"));
    EXPECT_EQ(document.Serialize(),
              "; accounts\r\n"
              "stray line before any section\r\n"
              "[Guest]\r\n"
              "PW = new\r\n"
              "times=1,2,3\r\n"
              "note=kept\r\n"
              "added=x\r\n"
              "\r\n"
              "[other]\r\n"
              "pw=first\r\n"
              "pw=second\r\n"
              "[GUEST]\r\n"
              "pw=shadowed\r\n"
              "[fresh]\r\n"
              "pw=y\r\n");
}

TEST(IniDocument, NewLinesFollowTheFilesLineEnds)
{
    // The existing lines end in LF, so the new ones do too. "k=v" first gets a line end so that
    // "[b]" starts on a line of its own.
    IniDocument document = IniDocument::Parse("[a]\nk=v");  // LF, no final line end
    document.Put("b", "k", "w");
    EXPECT_EQ(document.Serialize(), "[a]\nk=v\n[b]\nk=w\n");
    // The empty text has no line end to follow, so the new lines get CRLF.
    IniDocument empty = IniDocument::Parse("");
    empty.Put("a", "k", "v");
    EXPECT_EQ(empty.Serialize(), "[a]\r\nk=v\r\n");
}

TEST(IniDocument, RefusesWhatTheFormatCannotHold)
{
    IniDocument document = IniDocument::Parse("[a]\r\nk=v\r\n");
    // A ']' in the name would end the header early, and a leading ';' would make it a comment. The
    // empty name, an '=' in the key and a line break in the value would each read back
    // differently. Each Put is refused and leaves the text unchanged.
    EXPECT_FALSE(document.Put("a]b", "k", "v"));
    EXPECT_FALSE(document.Put(";a", "k", "v"));
    EXPECT_FALSE(document.Put("", "k", "v"));
    EXPECT_FALSE(document.Put("a", "k=x", "v"));
    EXPECT_FALSE(document.Put("a", "k", "two\r\nlines"));
    EXPECT_EQ(document.Serialize(), "[a]\r\nk=v\r\n");
}

TEST(IniDocument, RemoveSectionTakesEverySectionOfThatName)
{
    IniDocument document = IniDocument::Parse(kHandEdited);
    // The first call takes both "[Guest]" and "[GUEST]" and returns true. The second finds nothing
    // and returns false.
    EXPECT_TRUE(document.RemoveSection("guest"));
    EXPECT_FALSE(document.RemoveSection("guest"));
    // A second section of the name must not come back as the account.
    EXPECT_EQ(document.Get("guest", "pw"), std::nullopt);
    // Each removed section goes with all its lines, including the blank line inside "[Guest]".
    EXPECT_EQ(document.Serialize(),
              "; accounts\r\nstray line before any section\r\n[other]\r\npw=first\r\npw=second\r\n");
}

// Each test gets its own folder from mkdtemp. The file sits in a "sub" folder that does not exist
// yet, so saving must create it.
class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, which is why the pattern is a writable array and
        // not a literal.
        char pattern[] = "/tmp/kx_ini_XXXXXX";
        folder = ::mkdtemp(pattern);
        path = folder + "/sub/Passwords.txt";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(std::string_view text) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // Used to tell an in-place write, which keeps the inode, from a replacement, which gives a new
    // one.
    ino_t Inode() const
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_ino;
    }

    std::string folder;
    std::string path;
};

TEST_F(IniFileTest, MissingFileReadsEmptyAndSaveCreatesIt)
{
    IniFile file(path);
    // The first Refresh reports the missing file as a change to an empty document. The second sees
    // nothing new.
    EXPECT_TRUE(file.Refresh());
    EXPECT_FALSE(file.Refresh());
    EXPECT_TRUE(file.document().SectionNames().empty());
    file.document().Put("a", "k", "v");
    ASSERT_TRUE(file.SaveChanges());
    EXPECT_EQ(Read(), "[a]\r\nk=v\r\n");
    EXPECT_FALSE(file.Refresh());  // our own write is not a change
}

TEST_F(IniFileTest, SameLengthChangeIsWrittenInPlaceOtherwiseReplaced)
{
    IniFile file(path);
    file.Refresh();
    // "111,222,333" and "111,999,333" below have the same length, 11 bytes, so the second write
    // can patch the bytes in place.
    file.document().Put("a", "times", "111,222,333");
    file.document().Put("b", "other", "kept");
    ASSERT_TRUE(file.Save());
    ino_t before = Inode();

    file.document().Put("a", "times", "111,999,333");
    ASSERT_TRUE(file.SaveChanges());
    EXPECT_EQ(Inode(), before);  // in place
    EXPECT_EQ(Read(), "[a]\r\ntimes=111,999,333\r\n[b]\r\nother=kept\r\n");

    // "111,1000,333" is one byte longer, so the file cannot be patched and is written whole.
    file.document().Put("a", "times", "111,1000,333");
    ASSERT_TRUE(file.SaveChanges());
    EXPECT_EQ(Read(), "[a]\r\ntimes=111,1000,333\r\n[b]\r\nother=kept\r\n");
    EXPECT_FALSE(file.Refresh());
}

TEST_F(IniFileTest, ChangeByAnotherWriterIsSeenAndNeverOverwrittenInPlace)
{
    IniFile file(path);
    file.Refresh();
    file.document().Put("a", "k", "1");
    ASSERT_TRUE(file.Save());

    // Someone rewrites the file in place, with a different size.
    Write("[a]\r\nk=1\r\n[b]\r\nk=2\r\n");
    // The other writer's text has a different size, so Refresh notices it and takes in "[b]".
    EXPECT_TRUE(file.Refresh());
    EXPECT_EQ(file.document().Get("b", "k"), "2");

    // Someone rewrites it with the same size between our read and our write:
    // our write replaces the file whole instead of patching their bytes.
    Write("[a]\r\nk=1\r\n[c]\r\nk=3\r\n");
    // The document still holds "[b]" from the last Refresh. The expected text shows the file
    // written whole from the document: the other writer's "[c]" is gone and "[b]" is back.
    file.document().Put("a", "k", "9");
    ASSERT_TRUE(file.SaveChanges());
    EXPECT_EQ(Read(), "[a]\r\nk=9\r\n[b]\r\nk=2\r\n");
}
}  // namespace
