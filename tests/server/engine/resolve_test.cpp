// Resolution rules by folder kind, switch and protection, against a site
// that answers ResolveFolder from a table.
#include "server/engine/resolve.h"

#include "server/engine/refused_folders.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "server/engine/site_map.h"
#include "tests/server/engine/fake_context.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

ResolvedFolder Found(FolderKind kind, std::string fullPath, bool isFolder, std::string remainder = {},
                     uint32_t isProtected = 0)
{
    return {FolderRecord{"name", "/srv", isProtected, kind}, std::move(remainder), std::move(fullPath), isFolder};
}

TEST(Resolve, RulesByKindSwitchAndProtection)
{
    // Resolution opens what it judges: the folders and files are real.
    testing_support::TempFolder srv;
    for (const char* folder : {"www/Share", "www/Incoming", "www/Images", "www/Scripts", "www/Webcam", "www/php",
                               "pics", "private", "privateer"})
        std::filesystem::create_directories(srv / folder);
    for (const char* file : {"www/a.txt", "www/Page.PHP", "www/Share/a.txt", "www/Incoming/up.php", "www/Images/x.bmp",
                             "www/Scripts/on.exe", "www/Scripts/off.exe", "www/Scripts/new.exe", "www/Webcam/cap.bmp",
                             "www/Webcam/0.jpg", "pics/a.jpg", "private/a.txt", "privateer/a.txt"})
        testing_support::WriteText(srv / file, "x");
    auto at = [&srv](std::string_view path) { return srv.path() + std::string(path); };
    const RefusedFolders refused({at("/private")});
    enum Switch { Open = 0, NoListing = 1, NoExecute = 2, Everything = 4, Authenticated = 8 };
    struct Case {
        int line;
        std::optional<ResolvedFolder> found;
        int switches;
        int status;
        bool listing = false;
        bool program = false;
        bool php = false;
    } cases[] = {
        {__LINE__, std::nullopt, Open, 404},
        {__LINE__, Found(FolderKind::Root, at("/www"), true), Open, 200},
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt"), false), Open, 200},
        {__LINE__, Found(FolderKind::Share, at("/www/Share"), true), Open, 200, true},
        {__LINE__, Found(FolderKind::Incoming, at("/www/Incoming/"), true), Open, 200, true},
        {__LINE__, Found(FolderKind::Additional, at("/pics/"), true), Open, 200, true},
        {__LINE__, Found(FolderKind::Share, at("/www/Share"), true), NoListing, 403},
        {__LINE__, Found(FolderKind::Share, at("/www/Share/a.txt"), false), NoListing, 403},
        {__LINE__, Found(FolderKind::Additional, at("/pics/a.jpg"), false), NoListing, 403},
        {__LINE__, Found(FolderKind::Images, at("/www/Images"), true), NoListing, 200},
        {__LINE__, Found(FolderKind::Scripts, at("/www/Scripts"), true), Open, 403},
        {__LINE__, Found(FolderKind::Scripts, at("/www/Scripts/on.exe"), false, "/on.exe"), Open, 200, false, true},
        {__LINE__, Found(FolderKind::Scripts, at("/www/Scripts/on.exe"), false, "/on.exe"), NoExecute, 403},
        {__LINE__, Found(FolderKind::Scripts, at("/www/Scripts/off.exe"), false, "/off.exe"), Open, 403},
        {__LINE__, Found(FolderKind::Scripts, at("/www/Scripts/new.exe"), false, "/new.exe"), Open, 403},
        {__LINE__, Found(FolderKind::Webcam, at("/www/Webcam/cap.bmp"), false, "/cap.bmp"), Open, 403},
        {__LINE__, Found(FolderKind::Webcam, at("/www/Webcam/0.jpg"), false, "/0.jpg"), Open, 200},
        {__LINE__, Found(FolderKind::Images, at("/www/Images/x.bmp"), false, "/x.bmp"), Open, 200},
        {__LINE__, Found(FolderKind::Additional, at("/private/a.txt"), false, "private/a.txt"), Open, 403},
        {__LINE__, Found(FolderKind::Additional, at("/private"), true, "private"), Open, 403},
        {__LINE__, Found(FolderKind::Additional, at("/privateer/a.txt"), false, "privateer/a.txt"), Open, 200},
        {__LINE__, Found(FolderKind::Root, at("/private/a.txt"), false), Open, 403},  // where it lies counts
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt"), false, "a.txt", 1), Open, 401},
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt"), false, "a.txt", 1), Authenticated, 200},
        {__LINE__, Found(FolderKind::Share, at("/www/Share"), true, "", 1), Open, 401},
        {__LINE__, Found(FolderKind::Share, at("/www/Share"), true, "", 1), NoListing, 403},  // rules come first
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt"), false), Everything, 401},
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt"), false), Everything | Authenticated, 200},
        {__LINE__, Found(FolderKind::Root, at("/www/Page.PHP"), false), Open, 200, false, true, true},
        {__LINE__, Found(FolderKind::Root, at("/www/php"), true), Open, 200},  // a folder is never PHP
        {__LINE__, Found(FolderKind::Incoming, at("/www/Incoming/up.php"), false, "/up.php", 1), Open, 401},
    };
    for (const Case& c : cases) {
        FakeSiteContext document;
        document.site.found = c.found;
        document.site.allowListing = !(c.switches & NoListing);
        document.site.allowExecute = !(c.switches & NoExecute);
        Request request(document);
        request.path = "/Some/Path";
        request.authenticated = c.switches & Authenticated;
        int status = Resolve(request, document.site, c.switches & Everything, refused).status;
        EXPECT_EQ(status, c.status) << "line " << c.line;
        EXPECT_EQ(document.site.lastLookup, "Some/Path") << "line " << c.line;
        if (status != 200)
            continue;
        EXPECT_EQ(request.listingGranted, c.listing) << "line " << c.line;
        EXPECT_EQ(request.executable.runAsProgram != 0, c.program) << "line " << c.line;
        EXPECT_EQ(request.runThroughPhp, c.php) << "line " << c.line;
        EXPECT_EQ(NamesFolder(request), c.found->isFolder) << "line " << c.line;
        if (c.found->isFolder) {
            EXPECT_TRUE(request.filePath.ends_with('/')) << "line " << c.line;
            EXPECT_EQ(request.path, "/Some/Path/") << "line " << c.line;
        }
    }
}

// The target is opened as the request names it; only when that fails is it
// looked for ignoring case, and what is found there is what is opened.
TEST(Resolve, NamesInAnotherCaseAreLookedUpOnlyWhenTheNameAsSentCannotBeOpened)
{
    testing_support::TempFolder srv;
    std::filesystem::create_directories(srv / "www/Sub");
    testing_support::WriteText(srv / "www/a.txt", "x");
    auto at = [&srv](std::string_view path) { return srv.path() + std::string(path); };
    struct Case {
        int line;
        std::optional<ResolvedFolder> asSent;
        std::optional<ResolvedFolder> found;  // by the look-up ignoring case
        int status;
        std::string filePath;
        bool lookedUp;
    } cases[] = {
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt"), false), std::nullopt, 200, at("/www/a.txt"), false},
        {__LINE__, Found(FolderKind::Root, at("/www/A.TXT"), false), Found(FolderKind::Root, at("/www/a.txt"), false),
         200, at("/www/a.txt"), true},
        {__LINE__, Found(FolderKind::Root, at("/www/Sub"), false), std::nullopt, 200, at("/www/Sub/"), false},
        {__LINE__, Found(FolderKind::Root, at("/www/sub"), false), Found(FolderKind::Root, at("/www/Sub"), true), 200,
         at("/www/Sub/"), true},
        {__LINE__, Found(FolderKind::Root, at("/www/b.txt"), false), std::nullopt, 404, "", true},
        {__LINE__, Found(FolderKind::Root, at("/www/a.txt/"), false), std::nullopt, 404, "", true},
    };
    for (const Case& c : cases) {
        FakeSiteContext document;
        document.site.asSent = c.asSent;
        document.site.found = c.found;
        Request request(document);
        request.path = "/Some/Path";
        Resolution resolution = Resolve(request, document.site, false, RefusedFolders({}));
        EXPECT_EQ(resolution.status, c.status) << "line " << c.line;
        EXPECT_EQ(document.site.lookups != 0, c.lookedUp) << "line " << c.line;
        if (resolution.status != 200)
            continue;
        EXPECT_TRUE(resolution.target) << "line " << c.line;
        EXPECT_EQ(request.filePath, c.filePath) << "line " << c.line;
        EXPECT_EQ(NamesFolder(request), c.filePath.ends_with('/')) << "line " << c.line;
    }
}

TEST(Resolve, PathWithoutLeadingSlashIsNotFound)
{
    FakeSiteContext document;
    document.site.found = Found(FolderKind::Root, "/srv/www/a.txt", false);
    Request request(document);
    request.path = "a.txt";
    EXPECT_EQ(Resolve(request, document.site, false, RefusedFolders({})).status, 404);
}

TEST(RefusedFolders, CoversTheFolderAndItsInsideOnly)
{
    RefusedFolders refused({"/etc", "/srv/data/", "/srv/x/../log"});
    for (std::string_view path : {"/etc", "/etc/", "/etc/passwd", "/srv/data/Passwords.txt", "/srv/log/a"})
        EXPECT_TRUE(refused.Covers(path)) << path;
    for (std::string_view path : {"/etcetera/a", "/srv/database/a", "/srv/", "/", "/srv/x/log"})
        EXPECT_FALSE(refused.Covers(path)) << path;
}

// A path below a folder is judged by the refused folders near it as by all.
TEST(RefusedFolders, ThoseNearAFolderJudgeWhatLiesBelowItAsAllDo)
{
    const RefusedFolders refused({"/etc", "/srv/data/", "/srv/www/inner", "/srv/wwwx"});
    struct Case {
        std::string_view folder;
        std::vector<std::string> near;
    } const cases[] = {
        {"/srv/www", {"/srv/www/inner/"}},
        {"/srv/data/x", {"/srv/data/"}},
        {"/srv", {"/srv/data/", "/srv/www/inner/", "/srv/wwwx/"}},
        {"/home/ann", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refused.Near(c.folder).folders(), c.near) << c.folder;
    for (std::string_view path : {"/srv/www/a", "/srv/www/inner", "/srv/www/inner/a", "/srv/www/innerx", "/srv/www"})
        for (std::string_view root : {"", "/srv/www", "/srv"})
            EXPECT_EQ(refused.Near("/srv/www").CoversRealPath(path, root), refused.CoversRealPath(path, root))
                << path << " in " << root;
}

}  // namespace

TEST(Resolve, NothingInTheUploadFolderRunsWhicheverFolderReachesIt)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kx_resolve_XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "www" / "Incoming" / "sub");
    fs::create_directories(root / "www" / "Incoming2");
    fs::create_directory_symlink(root / "www" / "Incoming", root / "link");
    for (const char* name : {"www/page.php", "www/Incoming/up.php", "www/Incoming/sub/up.php", "www/Incoming2/up.php"})
        std::ofstream(root / name) << "<?php";
    struct Case {
        int line;
        ResolvedFolder found;
        bool runs;
    } cases[] = {
        {__LINE__, Found(FolderKind::Root, root / "www/page.php", false), true},
        {__LINE__, Found(FolderKind::Additional, root / "www/Incoming2/up.php", false, "up.php"), true},
        {__LINE__, Found(FolderKind::Incoming, root / "www/Incoming/up.php", false, "/up.php"), false},
        {__LINE__, Found(FolderKind::Additional, root / "www/Incoming/sub/up.php", false, "sub/up.php"), false},
        {__LINE__, Found(FolderKind::Additional, root / "link/up.php", false, "up.php"), false},
    };
    for (const Case& c : cases) {
        FakeSiteContext document;
        document.site.found = c.found;
        document.site.uploadFolder = (root / "www" / "Incoming").string();
        Request request(document);
        request.path = "/x";
        ASSERT_EQ(Resolve(request, document.site, false, RefusedFolders({})).status, 200) << "line " << c.line;
        EXPECT_EQ(request.runThroughPhp, c.runs) << "line " << c.line;
        EXPECT_EQ(request.executable.runAsProgram != 0, c.runs) << "line " << c.line;
    }
    fs::remove_all(root);
}

// Where the exposed folders lie is kept for a while between requests, but
// a change of the configuration (a share's protection toggled in the
// dialog) reaches the very next request.
TEST(Resolve, AChangedProtectionAppliesToTheNextRequest)
{
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/kx_resolve_XXXXXX";
    const fs::path root = ::mkdtemp(pattern);
    fs::create_directories(root / "www");
    fs::create_directories(root / "pics");
    std::ofstream(root / "pics" / "a.txt") << "a";
    FakeSiteContext document;
    document.site.workingFolder = (root / "www").string();
    document.site.found = Found(FolderKind::Additional, root / "pics/a.txt", false, "a.txt");
    document.site.exposed = {FolderRecord{"pics/", (root / "pics").string() + "/", 1, FolderKind::Additional}};
    auto status = [&] {
        Request request(document);
        request.path = "/pics/a.txt";
        return Resolve(request, document.site, false, RefusedFolders({})).status;
    };
    EXPECT_EQ(status(), 401);
    document.site.exposed[0].isProtected = 0;
    ++document.site.version;
    EXPECT_EQ(status(), 200);
    document.site.exposed[0].isProtected = 1;
    ++document.site.version;
    EXPECT_EQ(status(), 401);
    fs::remove_all(root);
}
