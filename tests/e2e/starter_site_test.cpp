// The starter site from the outside: the first run on a fresh profile, what
// later starts keep and rewrite, and folder listings over real sockets.
#include "tests/e2e/harness.h"
#include "tests/text_files.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Waits until the first run has marked itself done.
bool WaitForFirstRun(const Profile& profile, Server& server)
{
    // The registry is polled every 20 ms for up to 10 s. The wait returns false early once the
    // server has exited, so a failed start is reported without waiting out the deadline.
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (profile.ReadRegistry().find("\"FirstTimeRun\"=dword:00000001") != std::string::npos)
            return true;
        if (!server.running())
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The files the server writes into the site and writes again.
constexpr const char* kRewrittenFiles[] = {"index.html", "upcatch.html", "remote.html", "Neko.js", "Camget.js"};

// The name the password database gives the account running the tests.
std::string AccountName()
{
    // The first comma-separated field of pw_gecos is taken as the full name, falling back to the
    // login name when it is empty. For example, "Full Name,Room 4" gives "Full Name".
    const passwd* entry = ::getpwuid(::getuid());
    std::string gecos = entry->pw_gecos;
    std::string fullName = gecos.substr(0, gecos.find(','));
    return fullName.empty() ? entry->pw_name : fullName;
}

// Inode numbers tell whether a file was replaced by a new one, even when its text is the same.
ino_t Inode(const fs::path& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

// The fixture marks the profile as a first run and points WorkingFolder at "My WebPages" under its
// home. site is declared after profile, so it is initialized after profile and can use
// profile.home().
class StarterSiteE2e : public ::testing::Test {
protected:
    StarterSiteE2e()
    {
        profile.SetFirstRun();
        profile.SetString("WorkingFolder", site.string());
    }

    Profile profile;
    fs::path site = fs::path(profile.home()) / "My WebPages";
};

}  // namespace

// The first start must write the files and folders, make the upload receiver mode 0755, and list
// it in Executables.txt. It must also redirect / to /index.html and serve paths whatever their
// letter case, such as /neko.js for Neko.js.
TEST_F(StarterSiteE2e, FirstRunOnAFreshProfileWritesAWorkingSite)
{
    Server server(profile);
    ASSERT_TRUE(WaitForFirstRun(profile, server)) << server.Stderr();
    const std::string address = "127.0.0.1:" + std::to_string(server.port());

    for (const char* file : {"index.html", "upcatch.html", "remote.html", "cookie.js", "Neko.js", "Camget.js",
                             "favicon.ico", "Images/Email.gif", "Images/Neko/SLEEP01.gif", "Webcam/0.jpg"})
        EXPECT_TRUE(fs::is_regular_file(site / file)) << file;
    for (const char* folder : {"Share", "Incoming"})
        EXPECT_TRUE(fs::is_directory(site / folder)) << folder;
    // With no camera present, the first webcam frame is a copy of NoWebcam.jpg.
    EXPECT_EQ(ReadText(site / "Webcam/0.jpg"), ReadText(site / "Images/NoWebcam.jpg"));
    // Nothing written names the address: links and scripts work under any address, port and scheme.
    for (const char* file : kRewrittenFiles) {
        EXPECT_EQ(ReadText(site / file).find("://"), std::string::npos) << file;
        EXPECT_EQ(ReadText(site / file).find("127.0.0.1"), std::string::npos) << file;
    }
    EXPECT_NE(server.Stderr().find("http://" + address + "/"), std::string::npos) << server.Stderr();
    EXPECT_EQ(profile.ReadRegistry().find("CaptureDevice"), std::string::npos) << "no camera, no question";

    fs::path receiver = site / "Scripts/upcatch.exe";
    // Masking with perms::all compares only the permission bits.
    EXPECT_EQ(fs::status(receiver).permissions() & fs::perms::all, fs::perms(0755));
    std::string executables = ReadText(fs::path(profile.home()) / "data/WebServer/Executables.txt");
    EXPECT_EQ(executables, "true upcatch.exe\r\n");

    Response home = Exchange(server.port(), Get("/"));
    EXPECT_EQ(home.status, 302);
    EXPECT_EQ(home.Header("Location"), "/index.html");
    Response index = Exchange(server.port(), Get("/index.html"));
    EXPECT_EQ(index.status, 200);
    // A headless first start names the account's owner and gives no mail link while no address is set.
    EXPECT_NE(index.body.find("<title>Welcome to " + AccountName() + "'s Web</title>"), std::string::npos);
    EXPECT_EQ(index.body.find("mailto:"), std::string::npos);
    EXPECT_NE(profile.ReadRegistry().find("\"UserName\"=\"" + AccountName() + "\""), std::string::npos);
    EXPECT_NE(profile.ReadRegistry().find("\"UserEmail\"=\"\""), std::string::npos);
    for (const char* path : {"/neko.js", "/camget.js", "/images/email.gif", "/webcam/0.jpg", "/favicon.ico"})
        EXPECT_EQ(Exchange(server.port(), Get(path)).status, 200) << path;
}

// Starter files the owner already has stay untouched while the missing ones are written. Stderr
// lists the kept files by their paths inside the site, one per line.
TEST_F(StarterSiteE2e, FirstRunOverTheOwnersFolderKeepsTheirFilesAndSaysWhich)
{
    const std::string ownPage = "<h1>MY OWN</h1>\n";
    profile.WriteFile("My WebPages/index.html", ownPage);
    profile.WriteFile("My WebPages/Images/Email.gif", "my picture");
    Server server(profile);
    ASSERT_TRUE(WaitForFirstRun(profile, server)) << server.Stderr();

    EXPECT_EQ(ReadText(site / "index.html"), ownPage);
    EXPECT_EQ(ReadText(site / "Images/Email.gif"), "my picture");
    EXPECT_EQ(Exchange(server.port(), Get("/index.html")).body, ownPage);
    EXPECT_TRUE(fs::is_regular_file(site / "upcatch.html"));
    EXPECT_NE(server.Stderr().find("HTTP Server: note: The site folder already holds these files of the starter "
                                   "site; they are kept as they are:\nindex.html\nImages/Email.gif\n"),
              std::string::npos)
        << server.Stderr();
}

TEST_F(StarterSiteE2e, PlaceholdersAnEarlierVersionStoredGiveTheAccountsNameAndNoMailLink)
{
    // These placeholder values stand in for an unset name and mail address. Pages use the
    // account's name and give no mail link, while the registry keeps the values as stored.
    profile.SetString("UserName", "USER_NAME");
    profile.SetString("UserEmail", "USER_EMAIL");
    Server server(profile);
    ASSERT_TRUE(WaitForFirstRun(profile, server)) << server.Stderr();

    for (const char* path : {"/index.html", "/upcatch.html"}) {
        const std::string page = Exchange(server.port(), Get(path)).body;
        EXPECT_NE(page.find("<title>Welcome to " + AccountName() + "'s Web</title>"), std::string::npos) << path;
        EXPECT_EQ(page.find("USER_"), std::string::npos) << path;
        EXPECT_EQ(page.find("mailto:"), std::string::npos) << path;
    }
    // A new profile's listing, the table page, names the owner after the folder.
    const Response listing = Exchange(server.port(), Get("/share/"));
    EXPECT_NE(listing.body.find("<title>/share/ - " + AccountName() + "</title>"), std::string::npos) << listing.body;
    // The settings stay as the owner has them.
    const std::string registry = profile.ReadRegistry();
    EXPECT_NE(registry.find("\"UserName\"=\"USER_NAME\""), std::string::npos) << registry;
    EXPECT_NE(registry.find("\"UserEmail\"=\"USER_EMAIL\""), std::string::npos) << registry;
}

// A WorkingFolder whose parent is missing cannot be created. The server exits with status 2 and
// prints the three messages, and FirstTimeRun is never written.
TEST_F(StarterSiteE2e, RootWhoseParentIsMissingEndsTheFirstRun)
{
    fs::path orphan = site / "missing" / "site";
    profile.SetString("WorkingFolder", orphan.string());
    Server server(profile, Server::Wait::NoWait);
    EXPECT_EQ(server.WaitForExit(10s), 2);
    std::string said = server.Stderr();
    EXPECT_NE(said.find(orphan.string() + ": warning: Create Directory failed"), std::string::npos) << said;
    EXPECT_NE(said.find("The specified HTTP Root is not a folder."), std::string::npos) << said;
    EXPECT_NE(said.find("Unable to continue"), std::string::npos) << said;
    EXPECT_EQ(profile.ReadRegistry().find("FirstTimeRun"), std::string::npos);
}

TEST_F(StarterSiteE2e, WebcamThatIsAFileEndsTheFirstRun)
{
    // A plain file named Webcam blocks creating that folder. The first run ends with status 2.
    profile.WriteFile("My WebPages/Webcam", "not a folder");
    Server server(profile, Server::Wait::NoWait);
    EXPECT_EQ(server.WaitForExit(10s), 2);
    EXPECT_NE(server.Stderr().find((site / "Webcam").string() + ": warning: Create Directory failed"),
              std::string::npos)
        << server.Stderr();
}

TEST_F(StarterSiteE2e, LaterStartsOnAnotherPortLeaveThePagesAndScriptsAlone)
{
    {
        Server first(profile);
        ASSERT_TRUE(WaitForFirstRun(profile, first)) << first.Stderr();
    }
    // Each file's content is stored together with its inode. Equal pairs afterwards show the file
    // was neither changed nor replaced.
    std::map<std::string, std::pair<std::string, ino_t>> before;
    for (const char* file : kRewrittenFiles)
        before[file] = {ReadText(site / file), Inode(site / file)};
    // FirstTimeRun at 1 makes this a later start rather than a first run. Port is removed from the
    // profile before it.
    profile.SetDword("FirstTimeRun", 1);
    profile.Remove("Port");
    Server again(profile);
    // The socket accepts before the start has written the scripts; the
    // first answer comes after it.
    EXPECT_EQ(Exchange(again.port(), Get("/index.html")).body, before["index.html"].first);
    for (const char* file : kRewrittenFiles)
        EXPECT_EQ(before[file], std::make_pair(ReadText(site / file), Inode(site / file))) << file;
}

TEST_F(StarterSiteE2e, LaterStartsKeepTheOwnersFilesAndUpdateTheProgramsScripts)
{
    {
        Server first(profile);
        ASSERT_TRUE(WaitForFirstRun(profile, first)) << first.Stderr();
    }
    // The owner's versions of these files must survive the later start.
    profile.WriteFile("My WebPages/favicon.ico", "my icon");
    profile.WriteFile("My WebPages/cookie.js", "// my counter");
    profile.WriteFile("My WebPages/Neko.js", "// my cat");
    profile.WriteFile("My WebPages/Webcam/cap.bmp", "a frame");
    profile.SetDword("FirstTimeRun", 1);
    profile.SetDword("CameraCycles", 2);
    profile.SetDword("CameraFrequency", 30);
    Server again(profile);
    // The first answer comes only after the start has written its scripts, so the checks below see
    // the finished files.
    Exchange(again.port(), Get("/"));
    EXPECT_EQ(ReadText(site / "favicon.ico"), "my icon");
    EXPECT_EQ(ReadText(site / "cookie.js"), "// my counter");
    EXPECT_EQ(ReadText(site / "Neko.js"), "// my cat");
    // Camget.js is written again from CameraFrequency, whose value 30 appears twice. The Webcam
    // folder is rebuilt: cap.bmp is gone and 1.jpg exists.
    EXPECT_EQ(Count(ReadText(site / "Camget.js"), "Math.max(1, 30)"), 2u);
    EXPECT_FALSE(fs::exists(site / "Webcam/cap.bmp"));
    EXPECT_TRUE(fs::exists(site / "Webcam/1.jpg"));
}

TEST_F(StarterSiteE2e, ScriptsAnEarlierVersionWroteLoseItsAddressUnlessTheOwnerChangedThem)
{
    {
        Server first(profile);
        ASSERT_TRUE(WaitForFirstRun(profile, first)) << first.Stderr();
    }
    // A site as an earlier version left it, serving at 192.168.1.20:8080:
    // its scripts name that address, and nothing records them.
    fs::remove(fs::path(profile.home()) / "data/WebServer/Written Files.txt");
    // Camget.js matches the earlier version's file, so it is rewritten without the old address and
    // recorded. Neko.js has the owner's line added, so it is kept and not recorded.
    profile.WriteFile("My WebPages/Camget.js", ReadText(KX_EARLIER_SITE "/Camget.js"));
    const std::string ownersCat = ReadText(KX_EARLIER_SITE "/Neko.js") + "// my cat\n";
    profile.WriteFile("My WebPages/Neko.js", ownersCat);
    profile.SetDword("FirstTimeRun", 1);
    profile.SetDword("CameraFrequency", 30);

    Server again(profile);
    const Response camera = Exchange(again.port(), Get("/Camget.js"));
    EXPECT_EQ(camera.status, 200);
    EXPECT_EQ(camera.body.find("://"), std::string::npos);
    // The rewritten script names the webcam folder by the root-relative "/Webcam/" exactly once.
    EXPECT_EQ(Count(camera.body, "\"/Webcam/\""), 1u);
    EXPECT_EQ(Count(camera.body, "Math.max(1, 30)"), 2u);
    EXPECT_EQ(ReadText(site / "Neko.js"), ownersCat);
    const std::string record = ReadText(fs::path(profile.home()) / "data/WebServer/Written Files.txt");
    EXPECT_NE(record.find((site / "Camget.js").string()), std::string::npos);
    EXPECT_EQ(record.find((site / "Neko.js").string()), std::string::npos);
}

TEST_F(StarterSiteE2e, ShareIsListedWithItsEntries)
{
    profile.SetDword("FirstTimeRun", 1);
    profile.SetDword("ListingIsTooCute", 1);
    profile.WriteFile("My WebPages/Share/read me.txt", "hello");
    // This name holds <, > and &, so the listing text must show them HTML-escaped.
    profile.WriteFile("My WebPages/Share/<b>bold&.txt", "x");
    profile.WriteFile("My WebPages/Share/photos/a.jpg", "x");
    Server server(profile);

    Response listing = Exchange(server.port(), Get("/share/"));
    ASSERT_EQ(listing.status, 200) << listing.raw;
    EXPECT_EQ(listing.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(listing.Header("Content-Length"), std::to_string(listing.body.size()));
    EXPECT_TRUE(listing.HasHeader("Expires"));
    const std::string& page = listing.body;
    EXPECT_NE(page.find("<script language=JavaScript src=\"/neko.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("<img src=\"/images/BackButton.gif\""), std::string::npos);
    // The space in a link target is written as %20, while the link text keeps the plain name.
    EXPECT_NE(page.find("<a href=\"/share/read%20me.txt\">"), std::string::npos) << page;
    EXPECT_NE(page.find("&lt;b&gt;bold&amp;.txt</a>"), std::string::npos) << page;
    // The folder photos is listed before the file read me.txt.
    EXPECT_LT(page.find(">photos</a>"), page.find(">read me.txt</a>"));
    EXPECT_EQ(Count(page, "history.go (-1)"), 1u);

    // A folder asked for without its final "/" is listed with links that work.
    Response photos = Exchange(server.port(), Get("/share/photos"));
    EXPECT_EQ(photos.status, 200);
    EXPECT_NE(photos.body.find("<a href=\"/share/photos/a.jpg\">"), std::string::npos) << photos.body;
    EXPECT_EQ(Exchange(server.port(), Get("/share/read%20me.txt")).body, "hello");

    // HEAD gets the same status and Expires header as GET, but no body.
    Response head = Exchange(server.port(), "HEAD /share/ HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.HasHeader("Expires"));
    EXPECT_EQ(head.body, "");
}

TEST_F(StarterSiteE2e, BigListingsAreBuiltWhileOthersAreServed)
{
    profile.SetDword("FirstTimeRun", 1);
    // Three thousand entries make a listing large enough to take time to build.
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i)
        profile.WriteFile("My WebPages/Share/big/file" + std::to_string(i) + ".txt", "x");
    profile.WriteFile("My WebPages/small.txt", "small");
    Server server(profile);

    // Clients that leave while their listing is being built.
    for (int i = 0; i < 3; ++i) {
        Connection leaving(server.port());
        leaving.Send(Get("/share/big/"));
        leaving.ResetOnClose();
    }
    std::vector<std::unique_ptr<Connection>> listings;
    for (int i = 0; i < 3; ++i) {
        listings.push_back(std::make_unique<Connection>(server.port()));
        listings.back()->Send(Get("/share/big/"));
    }
    // The small file is answered while the three big listings are still pending.
    EXPECT_EQ(Exchange(server.port(), Get("/small.txt")).body, "small");
    for (auto& listing : listings) {
        Response response = ParseResponse(listing->ReadAnswer());
        EXPECT_EQ(response.status, 200);
        // Each listing shows one file icon per entry. It ends with the closing tags followed by
        // "\r\n".
        EXPECT_EQ(Count(response.body, "<img src=\"/Images/File.gif\""), size_t(kEntries));
        EXPECT_TRUE(response.body.ends_with("</pre></body></html>\n\r\n"));
    }
    EXPECT_TRUE(server.running());
}
