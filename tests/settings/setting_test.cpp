// Typed settings over a settings file of the test's own: defaults written
// back, values of another type left alone and told, flags, and reads that
// write nothing. A file written by hand is written before the store first
// reads it: the store sees hand edits only a second later.
#include "settings/setting.h"

#include "settings/settings_problems.h"
#include "tests/scratch_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr NumberSetting kNumber{"Number", 10};
constexpr FlagSetting kFlag{"Flag", true};
constexpr FlagSetting kOnlyOneFlag{"Strict", false, FlagOn::OnlyOne};
constexpr TextSetting kText{"Text", "Notepad.exe"};

constexpr std::string_view kHeader = "[HKEY_LOCAL_MACHINE\\Software\\Kx\\Test]\n";

std::string FileWith(std::string_view lines)
{
    return std::string(kHeader) + std::string(lines);
}

class SettingTest : public ::testing::Test {
protected:
    void SetUp() override { TakeSettingsProblems(); }
    void TearDown() override { TakeSettingsProblems(); }

    ScratchSettings scratch;
    SettingsStore store = scratch.Store();
};

// A missing value is loaded as its default and written back at once, in
// its declared type; a stored one comes back as it is, the file unchanged.
TEST_F(SettingTest, LoadWritesMissingDefaultsBackAndKeepsStoredValues)
{
    EXPECT_EQ(Load(store, kNumber), 10u);
    EXPECT_TRUE(Load(store, kFlag));
    EXPECT_EQ(Load(store, kText), "Notepad.exe");
    EXPECT_EQ(Load(store, kOnlyOneFlag), false);
    const std::string written = scratch.Read();
    for (const char* line : {"\"Number\"=dword:0000000a\n", "\"Flag\"=dword:00000001\n", "\"Text\"=\"Notepad.exe\"\n",
                             "\"Strict\"=dword:00000000\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;

    ScratchSettings edited;
    const std::string file = FileWith("\"Number\"=dword:00000007\n\"Flag\"=dword:00000000\n\"Text\"=\"mousepad\"\n");
    edited.Write(file);
    SettingsStore stored = edited.Store();
    EXPECT_EQ(Load(stored, kNumber), 7u);
    EXPECT_FALSE(Load(stored, kFlag));
    EXPECT_EQ(Load(stored, kText), "mousepad");
    EXPECT_EQ(edited.Read(), file);
    EXPECT_TRUE(TakeSettingsProblems().empty());
}

// A default worked out at run time takes the declared one's place.
TEST_F(SettingTest, LoadTakesARunTimeDefault)
{
    EXPECT_EQ(Load(store, kNumber, 8080), 8080u);
    EXPECT_EQ(Load(store, kText, "KX-WebServer/1.3.2.0"), "KX-WebServer/1.3.2.0");
    EXPECT_EQ(Find(store, kNumber), 8080u);
    EXPECT_EQ(Find(store, kText), "KX-WebServer/1.3.2.0");
}

// A value of another type, or one that cannot be read, serves its default
// for the run: the line stays as its owner wrote it, and the problem is
// told once, naming the file, the line and what to write instead.
TEST_F(SettingTest, AValueOfAnotherTypeIsLeftAsItStandsAndTold)
{
    struct Case {
        const char* line;
        int setting;  // 0 number, 1 flag, 2 text
        const char* expected;
        const char* told;
    } const cases[] = {
        {"\"Number\"=\"twelve\"", 0, "10",
         "should be a number, written dword:XXXXXXXX in hexadecimal, not a text in quotes; it is left as it stands "
         "and 10 is used for this run"},
        {"\"Number\"=12", 0, "10", "cannot be read: a number is written dword:XXXXXXXX, in hexadecimal"},
        {"\"Flag\"=\"no\"", 1, "1", "should be a number, written dword:XXXXXXXX in hexadecimal"},
        {"\"Text\"=dword:00000001", 2, "Notepad.exe",
         "should be a text in double quotes, not a dword; it is left as it stands and \"Notepad.exe\" is used"},
        {"\"Text\"=\"unclosed", 2, "Notepad.exe", "cannot be read: a text is written in double quotes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScratchSettings edited;
        const std::string file = FileWith(std::string(c.line) + "\n");
        edited.Write(file);
        SettingsStore stored = edited.Store();
        std::string loaded = c.setting == 0   ? std::to_string(Load(stored, kNumber))
                             : c.setting == 1 ? std::to_string(Load(stored, kFlag))
                                              : Load(stored, kText);
        EXPECT_EQ(loaded, c.expected);
        EXPECT_EQ(edited.Read(), file);
        std::vector<std::string> told = TakeSettingsProblems();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(edited.path() + ":2: \"", 0), 0u) << told[0];
        EXPECT_NE(told[0].find(c.told), std::string::npos) << told[0];
    }
}

TEST_F(SettingTest, FlagsCountAnyNumberButZeroOrOnlyOne)
{
    struct Case {
        uint32_t stored;
        bool nonZero;
        bool onlyOne;
    } const cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {0xFFFFFFFF, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_TRUE(store.PutEntry("Flag", c.stored));
        ASSERT_TRUE(store.PutEntry("Strict", c.stored));
        EXPECT_EQ(Load(store, kFlag), c.nonZero);
        EXPECT_EQ(Find(store, kFlag), c.nonZero);
        EXPECT_EQ(Load(store, kOnlyOneFlag), c.onlyOne);
        EXPECT_EQ(Read(store, kOnlyOneFlag), c.onlyOne);
    }
    ASSERT_TRUE(Save(store, kOnlyOneFlag, true));
    uint32_t stored = 0;
    EXPECT_TRUE(store.GetEntry("Strict", stored));
    EXPECT_EQ(stored, 1u);
}

// Find and Read are for values whose absence says something (a remembered
// answer, the first run's mark): they write and tell nothing.
TEST_F(SettingTest, FindAndReadWriteNothing)
{
    EXPECT_EQ(Find(store, kNumber), std::nullopt);
    EXPECT_EQ(Find(store, kFlag), std::nullopt);
    EXPECT_EQ(Find(store, kText), std::nullopt);
    EXPECT_EQ(Read(store, kNumber), 10u);
    EXPECT_TRUE(Read(store, kFlag));
    EXPECT_EQ(Read(store, kText), "Notepad.exe");
    EXPECT_FALSE(IsStored(store, kNumber));
    EXPECT_FALSE(std::filesystem::exists(scratch.path()));

    ScratchSettings edited;
    const std::string file = FileWith("\"Number\"=\"twelve\"\n\"Text\"=dword:00000001\n");
    edited.Write(file);
    SettingsStore stored = edited.Store();
    EXPECT_EQ(Find(stored, kNumber), std::nullopt);
    EXPECT_EQ(Read(stored, kText), "Notepad.exe");
    EXPECT_TRUE(IsStored(stored, kNumber)) << "present, of either type";
    EXPECT_EQ(edited.Read(), file);
    EXPECT_TRUE(TakeSettingsProblems().empty());
}

TEST_F(SettingTest, SavedValuesComeBackInTheirTypes)
{
    ASSERT_TRUE(Save(store, kNumber, 0xFFFFFFFF));
    ASSERT_TRUE(Save(store, kFlag, false));
    ASSERT_TRUE(Save(store, kText, "C:\\Program Files\\viewer.exe"));
    EXPECT_EQ(Find(store, kNumber), 0xFFFFFFFFu);
    EXPECT_EQ(Find(store, kFlag), false);
    EXPECT_EQ(Find(store, kText), "C:\\Program Files\\viewer.exe");
    EXPECT_FALSE(Save(store, kText, "two\nlines")) << "the file has no way to hold a line break";
}

}  // namespace
