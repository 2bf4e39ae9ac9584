// SettingsStore and the settings file behind it, each test in a profile of its
// own (a temporary KX_HOME).
#include "settings/settings_store.h"

#include "settings/profile_folders.h"
#include "support/settings_file.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <variant>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::ScopedEnv;
using testing_support::WriteText;

// Most tests use this key path. NamesIgnoreCase and the hive cases look it up in another spelling
// or hive.
constexpr std::string_view kServerKey = "Software\\MorvaneUtilities\\WebServer";

// Collects the names of the entries directly inside folder into a set, so the comparison in
// WritesLeaveNoTemporaryFile does not depend on listing order.
std::set<std::string> FileNamesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each test gets a fresh folder under /tmp named as KX_HOME, so the settings file is always
// home_/registry.reg and no test sees another test's file.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/settings_store_test.XXXXXX";
        // mkdtemp replaces the XXXXXX inside pattern in place. That is why pattern is a writable
        // array and is copied into home_ only after the call.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        profile_.emplace("KX_HOME", home_);
    }
    void TearDown() override
    {
        profile_.reset();
        std::error_code ignored;
        // Permissions and removal use the error_code overloads with errors ignored, so teardown
        // does what it can and never throws, even after cases that changed modes inside home_.
        fs::permissions(home_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(home_, ignored);
    }

    std::string SettingsPath() const { return home_ + "/registry.reg"; }

    std::string home_;
    std::optional<ScopedEnv> profile_;
};

// ---- values ----------------------------------------------------------------

TEST_F(SettingsStoreTest, ValuesRoundTrip)
{
    using Value = std::variant<uint32_t, std::string>;
    // Each case gives a value name, the value in its type, and the exact line that must appear in
    // the file. DWORDs are written as eight lower-case hex digits, and texts have backslashes and
    // quotes escaped. UTF-8 bytes pass through unchanged, and value names get the same escaping.
    struct Case {
        const char* name;
        Value value;
        const char* line;  // as it must stand in the file
    } const cases[] = {
        {"Port", uint32_t{0x50}, R"("Port"=dword:00000050)"},
        {"Zero", uint32_t{0}, R"("Zero"=dword:00000000)"},
        {"Largest", uint32_t{0xffffffff}, R"("Largest"=dword:ffffffff)"},
        {"Mixed", uint32_t{0x00ABCDEF}, R"("Mixed"=dword:00abcdef)"},
        {"BindingIp", std::string("127.0.0.1"), R"("BindingIp"="127.0.0.1")"},
        {"Empty", std::string(""), R"("Empty"="")"},
        {"Folder", std::string("C:\\Web\\"), R"("Folder"="C:\\Web\\")"},
        {"Quoted", std::string("say \"hi\""), R"("Quoted"="say \"hi\"")"},
        {"Both", std::string("\\\"\\\""), R"("Both"="\\\"\\\"")"},
        {"Utf8", std::string("caf\xC3\xA9 \xE2\x82\xAC"), "\"Utf8\"=\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"Odd \"name\\", uint32_t{7}, R"("Odd \"name\\"=dword:00000007)"},
    };
    SettingsStore key(kServerKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(key.ExistEntry(c.name));  // also puts the file in the cache
        if (auto* number = std::get_if<uint32_t>(&c.value)) {
            ASSERT_TRUE(key.PutEntry(c.name, *number));
            uint32_t read = 0;
            EXPECT_TRUE(key.GetEntry(c.name, read));
            EXPECT_EQ(read, *number);
        } else {
            const auto& text = std::get<std::string>(c.value);
            ASSERT_TRUE(key.PutEntry(c.name, std::string_view(text)));
            std::string read = "untouched";
            EXPECT_TRUE(key.GetEntry(c.name, read));
            EXPECT_EQ(read, text);
        }
        // The line is searched with a line break on each side, so it must stand as a whole line
        // and not as part of a longer one.
        EXPECT_NE(ReadText(SettingsPath()).find(std::string("\n") + c.line + "\n"), std::string::npos)
            << ReadText(SettingsPath());
    }
}

// Builds a file from nothing. It starts with the export header and a blank line, and each key gets
// its own bracketed section after a blank line. Logging is written after two other sections exist,
// yet it goes to the end of the server section rather than into a new section.
TEST_F(SettingsStoreTest, NewFileIsARegistryExport)
{
    SettingsStore server(kServerKey);
    ASSERT_TRUE(server.PutEntry("Port", uint32_t{80}));
    ASSERT_TRUE(server.PutEntry("BindingIp", "127.0.0.1"));
    ASSERT_TRUE(server.SubKey("StandardFolders").PutEntry("Incoming", uint32_t{1}));
    ASSERT_TRUE(SettingsStore("Software\\Other", SettingsStore::Hive::CurrentUser).PutEntry("A", "b"));
    ASSERT_TRUE(server.PutEntry("Logging", uint32_t{1}));  // joins its own section

    EXPECT_EQ(ReadText(SettingsPath()),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
              "\"Port\"=dword:00000050\n"
              "\"BindingIp\"=\"127.0.0.1\"\n"
              "\"Logging\"=dword:00000001\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer\\StandardFolders]\n"
              "\"Incoming\"=dword:00000001\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\n"
              "\"A\"=\"b\"\n");
}

// Key paths and value names match in any case. The section keeps the spelling it was first written
// with, and a write through another spelling replaces the value in place.
TEST_F(SettingsStoreTest, NamesIgnoreCase)
{
    SettingsStore written(kServerKey);
    SettingsStore shouted("SOFTWARE\\MORVANEUTILITIES\\WEBSERVER");
    ASSERT_TRUE(written.PutEntry("BindingIp", "10.0.0.1"));

    std::string ip;
    EXPECT_TRUE(shouted.GetEntry("bindingip", ip));
    EXPECT_EQ(ip, "10.0.0.1");
    ASSERT_TRUE(shouted.PutEntry("BINDINGIP", "10.0.0.2"));  // replaces, adds no second line
    EXPECT_TRUE(written.GetEntry("BindingIp", ip));
    EXPECT_EQ(ip, "10.0.0.2");

    std::string file = ReadText(SettingsPath());
    EXPECT_EQ(file.find("10.0.0.1"), std::string::npos) << file;
    EXPECT_EQ(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE"), std::string::npos) << file;

    // The hive is part of the key.
    EXPECT_FALSE(SettingsStore(kServerKey, SettingsStore::Hive::CurrentUser).ExistEntry("BindingIp"));
}

// GetEntry returns false and leaves its output variable at its earlier value, whether the entry
// has the other type or is missing. The sentinel values show that nothing was written to them.
TEST_F(SettingsStoreTest, WrongTypeLeavesOutputUntouched)
{
    SettingsStore key(kServerKey);
    ASSERT_TRUE(key.PutEntry("Number", uint32_t{5}));
    ASSERT_TRUE(key.PutEntry("Text", "five"));

    struct Case {
        const char* name;
        bool asNumber;
    } const cases[] = {
        {"Text", true},     // a string read as a DWORD
        {"Number", false},  // a DWORD read as a string
        {"Missing", true},
        {"Missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.asNumber ? " as number" : " as text"));
        if (c.asNumber) {
            uint32_t number = 0xdeadbeef;
            EXPECT_FALSE(key.GetEntry(c.name, number));
            EXPECT_EQ(number, 0xdeadbeefu);
        } else {
            std::string text = "untouched";
            EXPECT_FALSE(key.GetEntry(c.name, text));
            EXPECT_EQ(text, "untouched");
        }
    }
}

// A subkey's KeyPath is the parent's full path, hive included, plus a backslash and its name. It
// has a section of its own, so the same value name in parent and child holds two values, and
// deleting one leaves the other.
TEST_F(SettingsStoreTest, SubKeyHoldsValuesOfItsOwn)
{
    SettingsStore server(kServerKey, SettingsStore::Hive::CurrentUser);
    SettingsStore folders = server.SubKey("StandardFolders");
    EXPECT_EQ(folders.KeyPath(), "HKEY_CURRENT_USER\\Software\\MorvaneUtilities\\WebServer\\StandardFolders");
    EXPECT_EQ(folders.SubKey("Deeper").KeyPath(), folders.KeyPath() + "\\Deeper");

    ASSERT_TRUE(server.PutEntry("Incoming", uint32_t{0}));
    ASSERT_TRUE(folders.PutEntry("Incoming", uint32_t{1}));
    uint32_t inServer = 9, inFolders = 9;
    EXPECT_TRUE(server.GetEntry("Incoming", inServer));
    EXPECT_TRUE(folders.GetEntry("Incoming", inFolders));
    EXPECT_EQ(inServer, 0u);
    EXPECT_EQ(inFolders, 1u);

    ASSERT_TRUE(folders.DeleteEntry("Incoming"));
    EXPECT_FALSE(folders.ExistEntry("Incoming"));
    EXPECT_TRUE(server.ExistEntry("Incoming"));
}

// Two entries that differ only in case stand for one value. DeleteEntry removes both lines and
// keeps the comment between them. A second delete of the same name returns false, and so does a
// delete in a subkey that has no section.
TEST_F(SettingsStoreTest, DeleteEntry)
{
    WriteText(SettingsPath(),
              "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
              "\"Port\"=dword:00000001\n"
              "; the port again\n"
              "\"PORT\"=dword:00000002\n"
              "\"Keep\"=\"yes\"\n");
    SettingsStore key(kServerKey);
    EXPECT_TRUE(key.DeleteEntry("port"));
    EXPECT_FALSE(key.ExistEntry("Port"));  // no earlier copy comes back
    EXPECT_FALSE(key.DeleteEntry("Port"));
    EXPECT_FALSE(key.SubKey("None").DeleteEntry("Keep"));
    EXPECT_EQ(ReadText(SettingsPath()),
              "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
              "; the port again\n"
              "\"Keep\"=\"yes\"\n");
}

// ---- a file people edited --------------------------------------------------

TEST_F(SettingsStoreTest, HandEditedFileIsReadAsItStandsAndKept)
{
    // The file has CRLF line ends, a comment, spaces around names and the equals sign, and a
    // repeated name. It also has unreadable values, a lower-case section header, a header indented
    // by a tab, and no line end after its last line.
    const std::string handEdited =
        "Windows Registry Editor Version 5.00\r\n"
        "; written by hand\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n"
        "  \"Port\" =  dword:0000001F  \r\n"
        "\"Root\"=\"C:\\\\Web\"\r\n"
        "\"Broken\"=dword:12345678z\r\n"
        "\"NoEnd=\"x\"\r\n"
        "\"TooLong\"=dword:123456789\r\n"
        "\"Binary\"=hex:01,02\r\n"
        "\"Lower\"=DWORD:abcdef01\r\n"
        "\"HandPath\"=\"C:\\Web\\x\"\r\n"
        "\"port\"=dword:00000050\r\n"
        "\r\n"
        "\r\n"
        "[hkey_local_machine\\software\\morvaneutilities\\webserver\\StandardFolders]\r\n"
        "\"Incoming\"=dword:1\r\n"
        "\t[HKEY_CURRENT_USER\\Software\\Lanterne]  \r\n"
        "\"Ip\" = \"1.2.3.4\"";  // no line end at the very end
    WriteText(SettingsPath(), handEdited);

    SettingsStore server(kServerKey);
    SettingsStore folders = server.SubKey("StandardFolders");
    SettingsStore lanterne("Software\\Lanterne", SettingsStore::Hive::CurrentUser);
    // Unreadable lines read as absent: a stray character after the digits, nine digits, a hex:
    // value, or a name without its closing quote. dword: matches in any case and accepts fewer
    // than eight digits. A backslash not followed by a backslash or quote is kept as it stands.
    struct Expected {
        const SettingsStore* key;
        const char* name;
        std::variant<std::monostate, uint32_t, std::string> value;  // monostate: absent
    } const expected[] = {
        {&server, "Port", uint32_t{0x50}},  // the later of two counts
        {&server, "Root", std::string("C:\\Web")},
        {&server, "Broken", {}},
        {&server, "NoEnd", {}},
        {&server, "TooLong", {}},
        {&server, "Binary", {}},
        {&server, "Lower", uint32_t{0xabcdef01}},
        {&server, "HandPath", std::string("C:\\Web\\x")},
        {&folders, "Incoming", uint32_t{1}},
        {&lanterne, "Ip", std::string("1.2.3.4")},
        {&server, "Ip", {}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.key->KeyPath() + " " + e.name);
        uint32_t number = 0;
        std::string text;
        if (auto* want = std::get_if<uint32_t>(&e.value)) {
            EXPECT_TRUE(e.key->GetEntry(e.name, number));
            EXPECT_EQ(number, *want);
        } else if (auto* wantText = std::get_if<std::string>(&e.value)) {
            EXPECT_TRUE(e.key->GetEntry(e.name, text));
            EXPECT_EQ(text, *wantText);
        } else {
            EXPECT_FALSE(e.key->ExistEntry(e.name));
        }
    }

    // New values join the end of their section (before its blank lines) with
    // the file's line ends; a replaced value keeps its place; the rest stays.
    ASSERT_TRUE(server.PutEntry("Port", uint32_t{8080}));
    ASSERT_TRUE(server.PutEntry("Added", "new"));
    ASSERT_TRUE(lanterne.PutEntry("Mail", uint32_t{0}));
    // A key with no section yet gets a new one at the end of the file, after a blank line and with
    // CRLF line ends.
    ASSERT_TRUE(SettingsStore("Software\\New").PutEntry("X", uint32_t{2}));
    // The later Port line, the one that was read, is rewritten in the writer's own form, with 8080
    // as 00001f90. The first Port line stays as typed. Lanterne's last line gains the CRLF it
    // lacked before Mail is added.
    EXPECT_EQ(ReadText(SettingsPath()),
              "Windows Registry Editor Version 5.00\r\n"
              "; written by hand\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n"
              "  \"Port\" =  dword:0000001F  \r\n"
              "\"Root\"=\"C:\\\\Web\"\r\n"
              "\"Broken\"=dword:12345678z\r\n"
              "\"NoEnd=\"x\"\r\n"
              "\"TooLong\"=dword:123456789\r\n"
              "\"Binary\"=hex:01,02\r\n"
              "\"Lower\"=DWORD:abcdef01\r\n"
              "\"HandPath\"=\"C:\\Web\\x\"\r\n"
              "\"Port\"=dword:00001f90\r\n"
              "\"Added\"=\"new\"\r\n"
              "\r\n"
              "\r\n"
              "[hkey_local_machine\\software\\morvaneutilities\\webserver\\StandardFolders]\r\n"
              "\"Incoming\"=dword:1\r\n"
              "\t[HKEY_CURRENT_USER\\Software\\Lanterne]  \r\n"
              "\"Ip\" = \"1.2.3.4\"\r\n"
              "\"Mail\"=dword:00000000\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\New]\r\n"
              "\"X\"=dword:00000002\r\n");
}

// ---- the file on disk ------------------------------------------------------

TEST_F(SettingsStoreTest, SeesAChangeMadeByAnotherWriter)
{
    SettingsStore key(kServerKey);
    ASSERT_TRUE(key.PutEntry("Port", uint32_t{1}));
    uint32_t port = 0;
    ASSERT_TRUE(key.GetEntry("Port", port));

    // Same inode, same size: only the modification time tells.
    struct stat before;
    ASSERT_EQ(::stat(SettingsPath().c_str(), &before), 0);
    std::string text = ReadText(SettingsPath());
    // "dword:0000000" is 13 characters, so the index lands on the 1 in dword:00000001. Replacing
    // it with 2 keeps the file's inode and size.
    size_t digit = text.find("dword:00000001") + std::string_view("dword:0000000").size();
    text[digit] = '2';
    WriteText(SettingsPath(), text);
    // utimensat takes the access time and then the modification time. Both start from the earlier
    // stat, and only the modification time moves forward by one second.
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, SettingsPath().c_str(), times, 0), 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // past the re-check interval
    ASSERT_TRUE(key.GetEntry("Port", port));
    EXPECT_EQ(port, 2u);
}

// A write starts from the file as it is: another writer's change is kept even
// when the file keeps its inode, size and time, and a line added in one
// section moves the line numbers of the values after it.
TEST_F(SettingsStoreTest, WriteKeepsAChangeThatLooksLikeNoChange)
{
    // Here the times are put back exactly as they were, so stat shows no change at all. PutEntry
    // must still re-read the file, or the edited Port would be lost when Added is written.
    SettingsStore key(kServerKey);
    SettingsStore folders = key.SubKey("StandardFolders");
    ASSERT_TRUE(key.PutEntry("Port", uint32_t{1}));
    ASSERT_TRUE(folders.PutEntry("Incoming", uint32_t{1}));

    struct stat before;
    ASSERT_EQ(::stat(SettingsPath().c_str(), &before), 0);
    std::string text = ReadText(SettingsPath());
    size_t digit = text.find("dword:00000001") + std::string_view("dword:0000000").size();
    text[digit] = '2';
    WriteText(SettingsPath(), text);
    timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, SettingsPath().c_str(), times, 0), 0);

    ASSERT_TRUE(key.PutEntry("Added", uint32_t{3}));
    EXPECT_NE(ReadText(SettingsPath()).find("\"Port\"=dword:00000002"), std::string::npos) << ReadText(SettingsPath());
    uint32_t value = 0;
    SettingsStore::EntryRead read = folders.ReadEntry("Incoming", value);
    std::string written = ReadText(SettingsPath());
    // The expected line number is one plus the line breaks before Incoming in the file as it now
    // stands. Added goes into the server section ahead of StandardFolders and moves Incoming one
    // line down, and ReadEntry must report the moved line.
    size_t line = 1 + std::count(written.begin(), written.begin() + written.find("\"Incoming\""), '\n');
    EXPECT_EQ(read.lineNumber, line) << written;
}

// Three writes and a delete leave only the settings file and its lock file, so nothing a write
// creates along the way remains once it returns.
TEST_F(SettingsStoreTest, WritesLeaveNoTemporaryFile)
{
    SettingsStore key(kServerKey);
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(key.PutEntry("Count", i));
    ASSERT_TRUE(key.DeleteEntry("Count"));
    EXPECT_EQ(FileNamesIn(home_), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(SettingsStoreTest, CreatesTheSettingsFolder)
{
    // KX_HOME points two folder levels below home_, neither of which exists; the first write must
    // create both.
    ScopedEnv deeper("KX_HOME", home_ + "/one/two");
    ASSERT_TRUE(SettingsStore(kServerKey).PutEntry("Port", uint32_t{80}));
    EXPECT_TRUE(fs::is_regular_file(home_ + "/one/two/registry.reg"));
}

// Writers in two processes, each re-reading under the lock: no update is lost.
TEST_F(SettingsStoreTest, ConcurrentWritersLoseNoUpdate)
{
    // Each child writes 25 names of its own, so an entry missing afterwards can only have been
    // lost when one writer's file overwrote the other's.
    constexpr int kWriters = 2;
    constexpr uint32_t kValuesEach = 25;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        // In the child, _exit ends the process without running atexit handlers or the test
        // framework's own teardown. The exit code is 0 only if every PutEntry returned true.
        if (children[w] == 0) {
            SettingsStore key(kServerKey);
            bool ok = true;
            // PutEntry stands before &&, so it runs for every i, even after an earlier write
            // failed.
            for (uint32_t i = 0; i < kValuesEach; ++i)
                ok = key.PutEntry("W" + std::to_string(w) + "_" + std::to_string(i), i) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A fresh store in the parent reads the file the two children left and checks all 50 entries.
    SettingsStore key(kServerKey);
    for (int w = 0; w < kWriters; ++w) {
        for (uint32_t i = 0; i < kValuesEach; ++i) {
            uint32_t value = 999;
            EXPECT_TRUE(key.GetEntry("W" + std::to_string(w) + "_" + std::to_string(i), value));
            EXPECT_EQ(value, i);
        }
    }
}

// Each case prepares a profile whose settings file cannot be written. Every call must then fail
// rather than create or replace anything.
TEST_F(SettingsStoreTest, PutEntryFailsWhereItCannotWrite)
{
    static constexpr std::string_view kUnreadableText =
        "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n\"Port\"=dword:00000001\n";
    struct Case {
        const char* description;
        std::function<std::string(const std::string& home)> prepare;  // returns KX_HOME
        bool needsPermissions;                                        // root ignores folder modes
    } const cases[] = {
        {"profile under a plain file",
         [](const std::string& home) {
             WriteText(home + "/plain", "x");
             // The profile would lie under a plain file, so its folder cannot be created.
             return home + "/plain/profile";
         },
         false},
        {"settings file is a folder",
         [](const std::string& home) {
             fs::create_directory(home + "/folder");
             fs::create_directory(home + "/folder/registry.reg");
             return home + "/folder";
         },
         false},
        {"read-only profile",
         [](const std::string& home) {
             fs::create_directory(home + "/readonly");
             fs::permissions(home + "/readonly", fs::perms::owner_read | fs::perms::owner_exec);
             return home + "/readonly";
         },
         true},
        {"unreadable settings file",  // must not be replaced by a file of one value
         [](const std::string& home) {
             fs::create_directory(home + "/unreadable");
             WriteText(home + "/unreadable/registry.reg", kUnreadableText);
             // With no permissions the file exists but cannot be read. A write must fail rather
             // than start a new file holding only the value being put.
             fs::permissions(home + "/unreadable/registry.reg", fs::perms::none);
             return home + "/unreadable";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Cases that depend on file modes are skipped when the test runs as root.
        if (c.needsPermissions && ::geteuid() == 0)
            continue;
        ScopedEnv profile("KX_HOME", c.prepare(home_));
        SettingsStore key(kServerKey);
        EXPECT_FALSE(key.PutEntry("Port", uint32_t{80}));
        EXPECT_FALSE(key.PutEntry("Name", "x"));
        EXPECT_FALSE(key.ExistEntry("Port"));
        EXPECT_FALSE(key.DeleteEntry("Port"));
    }
    // After the loop, the folder standing in the settings file's place is still a folder. Unless
    // the test ran as root, the unreadable file also kept its size.
    EXPECT_TRUE(fs::is_directory(home_ + "/folder/registry.reg"));
    if (::geteuid() != 0) {
        EXPECT_EQ(fs::file_size(home_ + "/unreadable/registry.reg"), kUnreadableText.size());
    }
}

// A file that cannot be settings people wrote once was read until memory ran
// out (a link to /dev/zero), or had the defaults appended to it.
TEST_F(SettingsStoreTest, FileThatIsNotSettingsIsNeitherReadNorWritten)
{
    const std::string valid =
        "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n"
        "\"Port\"=dword:00000050\r\n";
    std::string utf16 = "\xFF\xFE";  // how the registry editor exports
    // After the FF FE mark, following each byte with a zero byte gives the same text in
    // little-endian UTF-16.
    for (char c : valid)
        utf16 += std::string{c, '\0'};
    std::string garbage;
    // The top 8 bits of a wrapping 32-bit product give a fixed run of 4096 bytes that changes from
    // byte to byte.
    for (unsigned i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 2654435761u) >> 24));
    // Padding in comment lines up to exactly the bound: still read.
    std::string atTheBound = valid;
    // Padding is appended after the valid lines, and the last round can overshoot by the
    // two-character prefix. The text is then cut to two bytes below the bound and ended with CRLF,
    // leaving exactly kMaxSettingsFileBytes bytes.
    while (atTheBound.size() < kMaxSettingsFileBytes)
        atTheBound += "; " + std::string(std::min<size_t>(998, kMaxSettingsFileBytes - atTheBound.size()), 'c');
    atTheBound.resize(kMaxSettingsFileBytes - 2);
    atTheBound += "\r\n";
    struct Case {
        int line;
        std::function<void(const std::string& path)> make;
        const char* reason;  // nullptr: read as settings
    } const cases[] = {
        {__LINE__, [&](const std::string& path) { WriteText(path, valid); }, nullptr},
        {__LINE__, [&](const std::string& path) { WriteText(path, atTheBound); }, nullptr},
        {__LINE__, [&](const std::string& path) { WriteText(path, atTheBound + "x"); }, "larger than 1 MiB"},
        {__LINE__, [](const std::string& path) { fs::create_symlink("/dev/zero", path); }, "not a regular file"},
        {__LINE__, [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
        {__LINE__, [&](const std::string& path) { WriteText(path, utf16); }, "UTF-16"},
        {__LINE__, [&](const std::string& path) { WriteText(path, valid + std::string(200, '\0')); }, "not text"},
        {__LINE__, [&](const std::string& path) { WriteText(path, garbage); }, "not text"},
        {__LINE__, [&](const std::string& path) { WriteText(path, valid + "\"Bell\"=\"\a\"\r\n"); }, "not text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets a folder named after its source line, so no case starts from another
        // case's file.
        std::string home = home_ + "/case" + std::to_string(c.line);
        fs::create_directory(home);
        ScopedEnv profile("KX_HOME", home);
        const std::string path = profile::SettingsFilePath();
        c.make(path);
        // symlink_status does not follow the link, so the link to /dev/zero and the FIFO count as
        // not regular. Their contents are never read here, because reading either could block or
        // never end.
        const bool regular = fs::is_regular_file(fs::symlink_status(path));
        const std::string before = regular ? ReadText(path) : std::string();
        SettingsStore key(kServerKey);
        // The problem is read after the store is constructed. For the accepted cases it must be
        // empty.
        const std::string problem = SettingsStore::SettingsFileProblem();
        if (!c.reason) {
            EXPECT_EQ(problem, "");
            EXPECT_TRUE(key.ExistEntry("Port"));
            continue;
        }
        EXPECT_NE(problem.find(path + " is not read as settings: "), std::string::npos) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
        uint32_t port = 0;
        EXPECT_FALSE(key.GetEntry("Port", port));
        EXPECT_FALSE(key.PutEntry("Port", uint32_t{80}));
        EXPECT_FALSE(key.DeleteEntry("Port"));
        // A refused regular file must be byte for byte as before. A link or FIFO must not have
        // been replaced by a regular file.
        if (regular) {
            EXPECT_EQ(ReadText(path), before);
        } else {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path)));
        }
    }
}

TEST_F(SettingsStoreTest, RefusesLineBreaksTheFileCannotHold)
{
    SettingsStore key(kServerKey);
    ASSERT_TRUE(key.PutEntry("Motd", "hello"));
    const std::string before = ReadText(SettingsPath());
    // Each entry is one line, so a line break in a text value, a value name or a key path is
    // refused. The file and the stored Motd stay as they were.
    EXPECT_FALSE(key.PutEntry("Motd", "two\nlines"));
    EXPECT_FALSE(key.PutEntry("Motd", "carriage\rreturn"));
    EXPECT_FALSE(key.PutEntry("Bad\nName", uint32_t{1}));
    EXPECT_FALSE(key.SubKey("Bad\r\nKey").PutEntry("Name", uint32_t{1}));
    EXPECT_EQ(ReadText(SettingsPath()), before);
    std::string motd;
    EXPECT_TRUE(key.GetEntry("Motd", motd));
    EXPECT_EQ(motd, "hello");
}

// ---- profile folders -------------------------------------------------------

TEST_F(SettingsStoreTest, ProfileFoldersUnderKxHome)
{
    // With KX_HOME set, each profile path lies directly under it, and folder paths end in a slash.
    EXPECT_EQ(profile::SettingsFilePath(), home_ + "/registry.reg");
    EXPECT_EQ(profile::DataDir(), home_ + "/data/");
    EXPECT_EQ(profile::LogDir(), home_ + "/log/");
    // No help in the profile: the help beside the program (the build tree
    // copies it there), else the profile's own folder, where help would go.
    const fs::path installed = fs::path(profile::ProgramDir() + "../share/kx_webserver/help/").lexically_normal();
    EXPECT_EQ(profile::HelpDir(), fs::is_directory(installed) ? installed.string() : home_ + "/help/");
    fs::create_directory(home_ + "/help");
    // Once the profile holds a help folder, HelpDir returns it instead of the installed one.
    EXPECT_EQ(profile::HelpDir(), home_ + "/help/");

    // A trailing slash in KX_HOME does not double the slash in the paths built from it.
    ScopedEnv slashed("KX_HOME", home_ + "/");
    EXPECT_EQ(profile::DataDir(), home_ + "/data/");
    EXPECT_FALSE(fs::exists(home_ + "/data"));  // naming a folder does not create it
}

TEST_F(SettingsStoreTest, ProfileFoldersFollowXdg)
{
    // With KX_HOME given no value and HOME fixed, the paths come from the XDG variables. Each
    // falls back to its default under HOME when it is unset, empty or relative.
    ScopedEnv noProfile("KX_HOME", std::nullopt);
    ScopedEnv userHome("HOME", "/home/someone");
    struct Case {
        const char* description;
        std::optional<std::string> config, data, state;
        const char* settings;
        const char* dataDir;
        const char* logDir;
    } const cases[] = {
        {"defaults", std::nullopt, std::nullopt, std::nullopt, "/home/someone/.config/MorvaneUtilities/registry.reg",
         "/home/someone/.local/share/MorvaneUtilities/", "/home/someone/.local/state/MorvaneUtilities/"},
        {"set", "/x/config", "/x/data/", "/x/state", "/x/config/MorvaneUtilities/registry.reg",
         "/x/data/MorvaneUtilities/", "/x/state/MorvaneUtilities/"},
        {"relative and empty are ignored", "relative", "", "rel/state",
         "/home/someone/.config/MorvaneUtilities/registry.reg", "/home/someone/.local/share/MorvaneUtilities/",
         "/home/someone/.local/state/MorvaneUtilities/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        ScopedEnv state("XDG_STATE_HOME", c.state);
        EXPECT_EQ(profile::SettingsFilePath(), c.settings);
        EXPECT_EQ(profile::DataDir(), c.dataDir);
        EXPECT_EQ(profile::LogDir(), c.logDir);
    }
    std::string help = profile::HelpDir();
    // Help is found beside the program, with the path normalized so no /../ step remains.
    EXPECT_TRUE(help.ends_with("share/kx_webserver/help/")) << help;
    EXPECT_EQ(help.find("/../"), std::string::npos) << help;
}

// ProgramDir ends in a slash and holds the running test binary, named by glibc's
// program_invocation_short_name.
TEST_F(SettingsStoreTest, RootDirHoldsTheRunningProgram)
{
    std::string root = profile::ProgramDir();
    ASSERT_TRUE(root.ends_with("/")) << root;
    EXPECT_TRUE(fs::is_regular_file(root + program_invocation_short_name)) << root;
}

}  // namespace
