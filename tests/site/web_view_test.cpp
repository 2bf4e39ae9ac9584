// The site configuration: loading with defaults, the two list files as
// people edit them, ResolveFolder's table, and the dialog's operations.
#include "site/web_view.h"

#include "settings/profile_folders.h"
#include "settings/server_settings.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Each test starts with WorkingFolder set to the profile's www folder, so WebView reads an
// existing root; Registry returns the text of registry.reg, where settings are saved.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override { ServerRegistry().PutEntry("WorkingFolder", profile.www); }

    std::string Registry() const { return profile.Read("registry.reg"); }

    TempProfile profile;
};

// The name the password database gives this account: the full name, else the login.
std::string AccountName()
{
    const passwd* entry = ::getpwuid(::getuid());
    std::string gecos = entry->pw_gecos;
    // Only the part before the first comma of the gecos field is the full name: "Full Name,x,y"
    // gives "Full Name".
    std::string fullName = gecos.substr(0, gecos.find(','));
    return fullName.empty() ? entry->pw_name : fullName;
}

TEST_F(WebViewTest, FreshProfileGetsEveryDefaultWrittenBack)
{
    // With WorkingFolder deleted, WebView falls back to My WebPages under the documents folder.
    ServerRegistry().DeleteEntry("WorkingFolder");
    WebView view;
    EXPECT_EQ(view.WorkingFolder(), profile::DocumentsDir() + "/My WebPages");
    // 4194304 bytes is 4 × 1048576; the registry keeps megabytes, so MaxPostSize is stored as 4.
    EXPECT_EQ(view.MaxPostBytes(), 4194304u);
    EXPECT_TRUE(view.AllowListing());
    EXPECT_TRUE(view.AllowExecute());
    EXPECT_FALSE(view.EverythingIsPasswordProtected());
    EXPECT_TRUE(view.AdditionalShares().empty());
    std::vector<uint32_t> flags;
    for (const FolderRecord& folder : view.StandardFolders())
        flags.push_back(folder.isProtected);
    // Six standard folders, with Incoming at index 2, the only one protected by default.
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, 0, 1, 0, 0, 0}));  // only Incoming
    EXPECT_EQ(view.StandardFolders()[2].folder, view.WorkingFolder() + "/Incoming");

    // The owner's name is the account's; no address is known.
    EXPECT_EQ(view.UserName(), AccountName());
    EXPECT_EQ(view.UserEmail(), "");
    std::string registry = Registry();
    EXPECT_NE(registry.find("\"UserName\"=\"" + AccountName() + "\""), std::string::npos) << registry;
    // Every default is written back as a quoted name and value, with dwords as eight hex digits.
    for (const char* line :
         {"\"UserEmail\"=\"\"", "\"EmitUpcatchScript\"=dword:00000001", "\"MaxPostSize\"=dword:00000004",
          "\"EverythingIsPasswordProtected\"=dword:00000000", "\"ListingIsTooCute\"=dword:00000000",
          "\"AllowListing\"=dword:00000001", "\"AllowExecute\"=dword:00000001", "\"Incoming\"=dword:00000001",
          "\"Root\"=dword:00000000", "\"WorkingFolder\"="})
        EXPECT_NE(registry.find(line), std::string::npos) << line;
}

TEST_F(WebViewTest, PlaceholdersAnEarlierVersionStoredCountAsUnsetAndStayStored)
{
    struct Case {
        std::string storedName, storedEmail, name, email;
    };
    // Only the exact strings USER_NAME and USER_EMAIL count as unset: the name then falls back to
    // the account name and the email to empty. Any other value, even differently cased, padded or
    // empty, is used as stored.
    const Case cases[] = {
        {"USER_NAME", "USER_EMAIL", AccountName(), ""},
        {"Ann Smith", "USER_EMAIL", "Ann Smith", ""},
        {"USER_NAME", "ann@example.org", AccountName(), "ann@example.org"},
        // Only exactly the placeholders.
        {"user_name", "user_email", "user_name", "user_email"},
        {"USER_NAME ", "USER_EMAIL@example.org", "USER_NAME ", "USER_EMAIL@example.org"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        ServerRegistry().PutEntry("UserName", c.storedName);
        ServerRegistry().PutEntry("UserEmail", c.storedEmail);
        WebView view;
        EXPECT_EQ(view.UserName(), c.name) << c.storedName;
        EXPECT_EQ(view.UserEmail(), c.email) << c.storedEmail;
        // The dialog shows what the pages carry.
        EXPECT_EQ(view.Form().userName, c.name) << c.storedName;
        EXPECT_EQ(view.Form().userEmail, c.email) << c.storedEmail;
        // Restore writes back the stored values, so a placeholder stays in the registry rather
        // than being replaced by the value shown.
        view.Restore();
        const std::string registry = Registry();
        EXPECT_NE(registry.find("\"UserName\"=\"" + c.storedName + "\"\n"), std::string::npos) << registry;
        EXPECT_NE(registry.find("\"UserEmail\"=\"" + c.storedEmail + "\"\n"), std::string::npos) << registry;
    }
}

TEST_F(WebViewTest, StoredValuesAreCappedAndTrimmedAndWrittenBack)
{
    // The trailing slashes are trimmed, 5000 MB is over the cap, and 7 is a nonzero flag.
    ServerRegistry().PutEntry("WorkingFolder", profile.www + "//");
    ServerRegistry().PutEntry("MaxPostSize", 5000u);
    ServerRegistry().PutEntry("AllowListing", 7u);
    WebView view;
    EXPECT_EQ(view.WorkingFolder(), profile.www);
    // The cap is 2048 MB, which is 2048 × 1048576 = 2147483648 bytes, stored back as hex 800.
    EXPECT_EQ(view.MaxPostBytes(), 2048u * 1048576u);
    EXPECT_TRUE(view.AllowListing());
    std::string registry = Registry();
    EXPECT_NE(registry.find("\"MaxPostSize\"=dword:00000800"), std::string::npos);
    EXPECT_NE(registry.find("\"WorkingFolder\"=\"" + profile.www + "\""), std::string::npos);

    WebViewForm form = view.Form();
    // A form value over the cap is capped in the same way when stored.
    form.maxPostSizeMb = 5000;
    view.Store(form);
    EXPECT_EQ(view.MaxPostBytes(), 2048u * 1048576u);
}

// A site with standard folders, two additional shares ("photos" and
// "images", the second hiding the standard folder) and traps around them.
class ResolveFolderTest : public WebViewTest {
protected:
    // Folders.txt lines are name;flag;folder with CRLF endings; "Photos/" is unprotected and
    // "images/" is protected.
    void SetUp() override
    {
        WebViewTest::SetUp();
        outside = profile.home + "/outside";
        for (const char* file : {"www/index.html", "www/share.html", "www/Share/a.txt", "www/Share/Sub/B.TXT",
                                 "www/sharex/a.txt", "www/mydir/a.txt", "www/Images/logo.gif", "outside/Pictures/a.jpg",
                                 "outside/Pictures/a/b.jpg", "outside/Other/img.gif", "outside/secret.txt"})
            profile.Write(file, "x");
        // A symbolic link inside Share leads outside the site; the table shows a path through it
        // still resolves as part of Share.
        fs::create_directory_symlink(outside + "/Pictures", profile.www + "/Share/link");
        profile.Write(profile.DataFile("Folders.txt"),
                      "Photos/;false;" + outside + "/Pictures/\r\nimages/;true;" + outside + "/Other/\r\n");
    }

    std::string outside;
};

TEST_F(ResolveFolderTest, Table)
{
    WebView view;
    const std::string www = profile.www;
    struct Case {
        // Kept so a failure message names the case that broke.
        int line;
        std::string lookup;
        std::optional<FolderKind> kind;  // nothing: not found
        // The part after the folder name: it starts with a slash for Root and Share results but
        // not for Additional ones.
        std::string remainder = {};
        // The path as found on disk, with the disk's own case, as "share/sub/b.txt" becoming
        // Share/Sub/B.TXT shows.
        std::string fullPath = {};
        // False unless the case names a folder.
        bool isFolder = false;
    } cases[] = {
        {__LINE__, "", FolderKind::Root, "/", www + "/", true},
        {__LINE__, "index.html", FolderKind::Root, "/index.html", www + "/index.html"},
        {__LINE__, "share.html", FolderKind::Root, "/share.html", www + "/share.html"},
        {__LINE__, "mydir", FolderKind::Root, "/mydir", www + "/mydir", true},
        {__LINE__, "mydir/a.txt", std::nullopt},  // plain sub-folders are reached only as shares
        {__LINE__, "share", FolderKind::Share, "/", www + "/Share/", true},
        {__LINE__, "share/", FolderKind::Share, "/", www + "/Share/", true},
        {__LINE__, "share/a.txt", FolderKind::Share, "/a.txt", www + "/Share/a.txt"},
        {__LINE__, "share//a.txt", FolderKind::Share, "/a.txt", www + "/Share/a.txt"},
        {__LINE__, "share/./sub/../a.txt", FolderKind::Share, "/a.txt", www + "/Share/a.txt"},
        {__LINE__, "share/sub/b.txt", FolderKind::Share, "/sub/b.txt", www + "/Share/Sub/B.TXT"},
        {__LINE__, "share/link/a/b.jpg", FolderKind::Share, "/link/a/b.jpg", www + "/Share/link/a/b.jpg"},
        {__LINE__, "sharedfiles/a.txt", std::nullopt},
        {__LINE__, "share/../sharex/a.txt", std::nullopt},  // a sibling that begins like the folder
        {__LINE__, "share/../index.html", std::nullopt},
        {__LINE__, "share/../../outside/secret.txt", std::nullopt},
        {__LINE__, "share\\..\\sharex\\a.txt", std::nullopt},  // a backslash separates nothing
        {__LINE__, "share/missing.txt", std::nullopt},
        {__LINE__, "photos", FolderKind::Additional, "", outside + "/Pictures/", true},
        {__LINE__, "photos/", FolderKind::Additional, "", outside + "/Pictures/", true},
        {__LINE__, "photos/a/b.jpg", FolderKind::Additional, "a/b.jpg", outside + "/Pictures/a/b.jpg"},
        {__LINE__, "photos/../secret.txt", std::nullopt},
        {__LINE__, "photosx/a.jpg", std::nullopt},
        {__LINE__, "images/img.gif", FolderKind::Additional, "img.gif", outside + "/Other/img.gif"},
        {__LINE__, "images/logo.gif", std::nullopt},  // the share hides the standard folder
        {__LINE__, std::string("index.html\0.php", 15), std::nullopt},
        {__LINE__, "share/" + std::string(300, 'a'), std::nullopt},
        {__LINE__, "share/" + std::string(5000, 'a'), std::nullopt},
        {__LINE__, std::string(2000, '/') + "index.html", std::nullopt},
    };
    // Presence must match before any field is compared; ASSERT ends the whole test at the first
    // mismatch.
    for (const Case& c : cases) {
        std::optional<ResolvedFolder> found = view.ResolveFolder(c.lookup);
        ASSERT_EQ(found.has_value(), c.kind.has_value()) << "line " << c.line;
        if (!found)
            continue;
        EXPECT_EQ(found->record.kind, *c.kind) << "line " << c.line;
        EXPECT_EQ(found->remainder, c.remainder) << "line " << c.line;
        EXPECT_EQ(found->fullPath, c.fullPath) << "line " << c.line;
        EXPECT_EQ(found->isFolder, c.isFolder) << "line " << c.line;
    }
    // The images share was listed as true in Folders.txt, so its record is protected.
    EXPECT_EQ(view.ResolveFolder("images/img.gif")->record.isProtected, 1u);
}

// The place as sent is where a name lies if it is on disk as written: the
// folder rules apply, the disk is not asked.
TEST_F(ResolveFolderTest, PlaceAsSentKeepsTheFolderRulesAndNamesWhatIsMissing)
{
    WebView view;
    const std::string www = profile.www;
    struct Case {
        int line;
        std::string lookup;
        // The folder is the matched folder's path: no trailing slash for the root and Share, a
        // trailing slash for the additional share.
        std::optional<std::string> fullPath;  // nothing: refused
        std::string folder = {};
    } cases[] = {
        {__LINE__, "", www + "/", www},
        {__LINE__, "index.html", www + "/index.html", www},
        {__LINE__, "share", www + "/Share/", www + "/Share"},
        {__LINE__, "share/sub/b.txt", www + "/Share/sub/b.txt", www + "/Share"},  // as sent, not as on disk
        {__LINE__, "share/missing.txt", www + "/Share/missing.txt", www + "/Share"},
        {__LINE__, "share/./sub/../a.txt", www + "/Share/a.txt", www + "/Share"},
        {__LINE__, "photos/a/b.jpg", outside + "/Pictures/a/b.jpg", outside + "/Pictures/"},
        {__LINE__, "share/../sharex/a.txt", std::nullopt},
        {__LINE__, "share/../../outside/secret.txt", std::nullopt},
        {__LINE__, "mydir/a.txt", std::nullopt},
        {__LINE__, "share/.git/config", std::nullopt},
        {__LINE__, std::string("index.html\0.php", 15), std::nullopt},
        {__LINE__, "share/" + std::string(5000, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        // Unlike ResolveFolder, case and existence are kept as sent; missing.txt and the
        // lower-case sub/b.txt are accepted, and share/.git/config is refused.
        std::optional<ResolvedFolder> place = view.PlaceAsSent(c.lookup);
        ASSERT_EQ(place.has_value(), c.fullPath.has_value()) << "line " << c.line;
        if (!place)
            continue;
        EXPECT_EQ(place->fullPath, *c.fullPath) << "line " << c.line;
        EXPECT_EQ(place->folder, c.folder) << "line " << c.line;
        // Every accepted case reports isFolder false, even "share", since the disk is not asked.
        EXPECT_FALSE(place->isFolder) << "line " << c.line;
    }
}

TEST_F(ResolveFolderTest, StandardFolderNamesAreFoundIgnoringCase)
{
    // With the folder renamed to lower case, the standard Share folder is still found by name
    // ignoring case, and the sibling check still refuses sharex.
    fs::rename(profile.www + "/Share", profile.www + "/share");
    WebView view;
    std::optional<ResolvedFolder> found = view.ResolveFolder("share/a.txt");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->fullPath, profile.www + "/share/a.txt");
    EXPECT_FALSE(view.ResolveFolder("share/../sharex/a.txt"));
}

TEST_F(WebViewTest, ExecutablesFileAsPeopleEditIt)
{
    // Five files in Scripts: those named in the list below take its flag, the rest appear
    // unlisted.
    for (const char* name : {"upcatch.exe", "test", "test.exe", "my tool.exe", "zz.cgi"})
        profile.Write("www/Scripts/" + std::string(name), "x");
    // Each line is a flag, blanks, then a name; a repeat of a name in another case, a name with no
    // file, a line without a blank, a "." name and the overlong line all give no entry, while
    // blanks around a line are trimmed.
    profile.Write(profile.DataFile("Executables.txt"),
                  "true upcatch.exe\r\n"
                  "TRUE  Upcatch.exe\r\n"  // the same name again
                  "true missing.exe\r\n"   // no such file
                  "noblank\r\n"
                  "true .\r\n"
                  "  true test  \r\n"
                  "true my tool.exe\r\n" +
                      std::string(400, 'x') + " true\r\n");
    WebView view;
    std::vector<std::pair<std::string, uint32_t>> entries;
    for (const ExecutableRecord& entry : view.Executables())
        entries.emplace_back(entry.name, entry.runAsProgram);
    // Listed entries come first in file order, followed by unlisted Scripts files with flag 0, so
    // each of the five files appears exactly once.
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, uint32_t>>{
                           {"upcatch.exe", 1}, {"test", 1}, {"my tool.exe", 1}, {"test.exe", 0}, {"zz.cgi", 0}}));
    // Lookup takes the path with its leading slash, ignores case and matches whole names only.
    EXPECT_EQ(view.FindExecutable("/UPCATCH.EXE")->runAsProgram, 1u);
    EXPECT_EQ(view.FindExecutable("/test.exe")->runAsProgram, 0u);  // "test" does not make test.exe run
    EXPECT_FALSE(view.FindExecutable("/missing.exe"));

    // Toggling sets zz.cgi to true; test, removed from disk, is dropped when Store rewrites the
    // file in entry order with CRLF endings.
    view.ToggleExecutable("zz.cgi");
    fs::remove(profile.www + "/Scripts/test");
    view.Store(view.Form());
    EXPECT_EQ(profile.Read(profile.DataFile("Executables.txt")),
              "true upcatch.exe\r\ntrue my tool.exe\r\nfalse test.exe\r\ntrue zz.cgi\r\n");
}

TEST_F(WebViewTest, FoldersFileAsPeopleEditIt)
{
    std::string pictures = profile.home + "/Pictures";
    fs::create_directories(pictures);
    fs::create_directories(profile.home + "/Music");
    // Blanks around the name and folder are trimmed and a slash appended to each, but the flag
    // keeps its blanks, so " TRUE " reads as false. Later lines whose name, in any case, or folder
    // repeats an earlier one are dropped, as are missing folders and lines without two separators,
    // leaving Photos and Music.
    profile.Write(profile.DataFile("Folders.txt"),
                  "  Photos ; TRUE ;" + pictures +
                      "  \r\n"  // slashes appended; the flag is not trimmed
                      "Photos/;true;" +
                      pictures + "/\r\n" +                               // duplicate name and folder
                      "PHOTOS/;false;" + profile.home + "/Music/\r\n" +  // duplicate name in another case
                      "Music;true;" + profile.home + "/Music\r\n" + "Other/;false;" + pictures +
                      "/\r\n" +  // duplicate folder
                      "Gone/;false;" + profile.home + "/missing/\r\n" + "no separators at all\r\n" + "One;true\r\n");
    WebView view;
    ASSERT_EQ(view.AdditionalShares().size(), 2u);
    EXPECT_EQ(view.AdditionalShares()[0].name, "Photos/");
    EXPECT_EQ(view.AdditionalShares()[0].folder, pictures + "/");
    EXPECT_EQ(view.AdditionalShares()[0].isProtected, 0u);  // " TRUE " is not "true"
    EXPECT_EQ(view.AdditionalShares()[1].isProtected, 1u);

    view.Restore();  // Cancel writes the file back as read
    EXPECT_EQ(profile.Read(profile.DataFile("Folders.txt")),
              "Photos/;false;" + pictures + "/\r\nMusic/;true;" + profile.home + "/Music/\r\n");
}

TEST_F(WebViewTest, AddingAShareChecksInputThenClashes)
{
    std::string pictures = profile.home + "/Pictures";
    fs::create_directories(pictures + "/Holiday");
    WebView view;
    // The first share makes the clash cases possible; each failing call returns the text shown to
    // the user and adds nothing.
    ASSERT_EQ(view.AddShare("Photos", pictures + "/Holiday", false), std::nullopt);
    // A folder that contains an existing share's folder also clashes, as the All case shows for
    // Holiday under Pictures.
    struct Case {
        std::string name, folder;
        std::string message;
    } cases[] = {
        {"", pictures, "You Must Enter A Share Name"},
        {std::string(64, 'n'), pictures, "Share Name Length Must\nBe Less Than 64 Characters"},
        {"a;b", pictures, "Share Name Has Illegal Characters"},
        {"a?b", pictures, "Share Name Has Illegal Characters"},
        {"Name", "", "You Must Enter A Folder Name"},
        {"Name", profile.home + "/missing", "You Must Enter A Valid Folder Name"},
        {"Name", profile.www, "Folder\n" + profile.www + "/\nexists as\n" + profile.www},
        {"PHOTOS", profile.home, "Mapping Name\nPHOTOS/\nexists as\nPhotos/"},
        {"All", pictures, "Folder\n" + pictures + "/Holiday/\nIs already included with\n" + pictures + "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.AddShare(c.name, c.folder, false), c.message) << c.name << " " << c.folder;

    fs::create_directories(profile.home + "/Music");
    // 63 characters is the longest name accepted; the name is kept with a slash appended.
    ASSERT_EQ(view.AddShare(std::string(63, 'n'), profile.home + "/Music", true), std::nullopt);
    EXPECT_EQ(view.AdditionalShares().back().name, std::string(63, 'n') + "/");
    EXPECT_EQ(view.AdditionalShares().size(), 2u);
}

TEST_F(WebViewTest, SharesToggleDeleteAndShowTheirProtection)
{
    WebView view;
    ASSERT_EQ(view.AddShare("Photos", profile.home, false), std::nullopt);
    const FolderRecord& share = view.AdditionalShares()[0];
    // The text shows the share's own flag and, once everything is password protected, adds that
    // the default is true.
    EXPECT_EQ(view.ProtectedText(share), "false");
    view.SetEverythingIsPasswordProtected(true);
    EXPECT_EQ(view.ProtectedText(share), "false (true by default)");
    EXPECT_TRUE(view.ToggleShareProtection("Photos/"));
    EXPECT_EQ(view.ProtectedText(view.AdditionalShares()[0]), "true");
    EXPECT_FALSE(view.DeleteShare("photos/"));  // the dialog deletes by exact name
    EXPECT_TRUE(view.DeleteShare("Photos/"));
    EXPECT_TRUE(view.AdditionalShares().empty());
}

TEST_F(WebViewTest, StoreWritesEveryValueAndTheStandardFoldersFollow)
{
    WebView view;
    WebViewForm form = view.Form();
    // The trailing slash is dropped on storing, and the standard folders are rebuilt under the new
    // root.
    form.workingFolder = profile.home + "/site/";
    form.userName = "Ann";
    form.allowListing = false;
    view.Store(form);
    EXPECT_EQ(view.StandardFolders()[1].folder, profile.home + "/site/Share");
    EXPECT_FALSE(view.AllowListing());
    std::string registry = Registry();
    EXPECT_NE(registry.find("\"WorkingFolder\"=\"" + profile.home + "/site\""), std::string::npos);
    EXPECT_NE(registry.find("\"UserName\"=\"Ann\""), std::string::npos);
    EXPECT_NE(registry.find("\"AllowListing\"=dword:00000000"), std::string::npos);

    view.SetAllowListing(true);  // acts at once; Cancel goes back to what is stored
    view.Restore();
    // Restore reloads the stored values, so the unsaved SetAllowListing is undone.
    EXPECT_FALSE(view.AllowListing());
}

}  // namespace
