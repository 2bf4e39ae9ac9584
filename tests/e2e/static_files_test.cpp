// The server as a static web server: resolution of the working folder, the
// standard folders and additional shares, access control, and file answers
// with their validators, conditions and range, over real sockets and with a
// real client (curl).
#include "support/base64.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

// Each constant is a whole header line ending in CRLF, so it can be passed as the extra headers of
// Get or repeated. The wrong one differs from the right one only in the case of the password, so a
// 401 for it shows that passwords are compared with case.
constexpr const char* kGuestCredentials = "Authorization: Basic Z3Vlc3Q6c2VjcmV0\r\n";  // guest:secret
constexpr const char* kWrongCredentials = "Authorization: Basic Z3Vlc3Q6U2VjcmV0\r\n";  // guest:Secret

// Builds the same lowercase letters for the same count, so bodies and slices such as substr(100)
// can be compared exactly. For example, i=0 gives 'a', i=1 gives 7, so 'h', and i=26 gives
// (182+1)%26=1, so 'b'. The pattern shifts every 26 bytes, so a misplaced offset does not give
// matching bytes.
std::string Bytes(size_t count)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

// Sets a file's modification time to `secondsAgo` before now.
void Age(const std::string& path, time_t secondsAgo)
{
    // The first timespec is the access time and the second the modification time, and both are
    // moved back. With flags 0 a link is followed and the file it leads to is touched. The result
    // is not checked.
    timespec times[2] = {{std::time(nullptr) - secondsAgo, 0}, {std::time(nullptr) - secondsAgo, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// A folder outside the profile (which the server refuses to share), removed afterwards.
class OutsideFolder {
public:
    OutsideFolder()
    {
        char pattern[] = "/tmp/kx_e2e_tree_XXXXXX";
        // mkdtemp fills in the XXXXXX of the local buffer and returns a pointer into it, which is
        // copied into path before the buffer goes out of scope.
        path = ::mkdtemp(pattern);
    }
    // std::filesystem::remove_all removes links placed inside the tree without following them, so
    // /etc or the profile behind a link is left alone.
    ~OutsideFolder() { fs::remove_all(path); }
    // Missing parent folders are created first, so nested relative paths such as
    // "Tree/Sub/File.txt" can be written in one call.
    void Write(const std::string& relative, std::string_view content) const
    {
        fs::path full = fs::path(path) / relative;
        fs::create_directories(full.parent_path());
        std::FILE* file = std::fopen(full.c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
    // An absolute path with no trailing slash, so callers add "/Tree/" and the like themselves.
    std::string path;
};

// gtest builds a new fixture for each test, so each test gets a fresh Profile, and SetUp writes
// the site before the test starts its Server.
class StaticFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // index.html serves as the default document. "Mixed Case.TXT" tests lookup in any case and
        // %20 decoding. private.txt sits in the protected Incoming folder. data.bin, 1000 bytes,
        // is the target of the tag, condition and range tests. page.unknownext checks the fallback
        // content type.
        profile.WriteFile("www/index.html", "<html>home</html>");
        profile.WriteFile("www/Share/a.txt", "shared");
        profile.WriteFile("www/Share/Sub/Mixed Case.TXT", "mixed");
        profile.WriteFile("www/Incoming/private.txt", "for guests");
        profile.WriteFile("www/Images/logo.gif", "GIF89a");
        profile.WriteFile("www/data.bin", Bytes(1000));
        profile.WriteFile("www/page.unknownext", "x");
        profile.WriteFile("www/Scripts/upcatch.exe", "");
    }

    // Gives a filesystem path in the site, for Age, removal and links, as opposed to the URL paths
    // given to Get.
    std::string Www(const std::string& relative) const { return profile.www() + "/" + relative; }
    // The server clears the webcam pictures as it starts: tests that need
    // some write them once it runs.
    void WriteWebcamPictures() const
    {
        profile.WriteFile("www/Webcam/0.jpg", "jpeg");
        profile.WriteFile("www/Webcam/cap.bmp", "BM");
    }
    // The format the tests use is a [user] section with pw= and times= lines, separated by CRLF.
    void WritePasswords(std::string_view text) { profile.WriteFile("data/WebServer/Passwords.txt", text); }
    // Reads the file back after the server has rewritten it.
    std::string ReadPasswords() const { return ReadWholeFile(profile.home() + "/data/WebServer/Passwords.txt"); }

    Profile profile;
};

TEST_F(StaticFiles, RootRedirectsToItsDefaultDocumentOrIsNotFound)
{
    Server server(profile);
    // A redirect must carry exactly these headers in this order, with an empty body and
    // Content-Length 0.
    Response redirect = Exchange(server.port(), Get("/"));
    EXPECT_EQ(redirect.statusLine, "HTTP/1.1 302 Redirection");
    EXPECT_EQ(redirect.HeaderNames(),
              (std::vector<std::string>{"Server", "Date", "Referer", "Location", "Content-Length"}));
    EXPECT_EQ(redirect.Header("Content-Length"), "0");
    EXPECT_EQ(redirect.Header("Location"), "/index.html");
    EXPECT_EQ(redirect.body, "");
    EXPECT_EQ(Exchange(server.port(), Get("/index.html")).body, "<html>home</html>");

    fs::remove(Www("index.html"));
    EXPECT_EQ(Exchange(server.port(), Get("/")).statusLine, "HTTP/1.1 404 Not Found");

    // The first default document in order, found in any case.
    profile.WriteFile("www/DEFAULT.HTML", "d");
    profile.WriteFile("www/Index.Htm", "i");
    // Both DEFAULT.HTML and Index.Htm exist, and index.htm wins. The Location is the lower-case
    // form, not the spelling on disk.
    EXPECT_EQ(Exchange(server.port(), Get("/")).Header("Location"), "/index.htm");
    EXPECT_EQ(Exchange(server.port(), Get("/index.htm")).body, "i");
}

TEST_F(StaticFiles, StandardFoldersFollowTheirRules)
{
    // Set before the Server is built, so the setting is in place when it starts.
    profile.SetDword("AllowListing", 0);
    Server server(profile);
    // Written after the Server is built, since the server clears these pictures as it starts.
    WriteWebcamPictures();
    // Within the same folder, 0.jpg is served and cap.bmp refused. An unknown top folder or
    // missing file gives 404, and so does a path without a leading slash.
    struct Case {
        const char* path;
        int status;
    } cases[] = {
        {"/Share", 403},
        {"/share/", 403},
        {"/Share/a.txt", 403},  // listing off closes Share
        {"/Incoming/", 403},
        {"/Scripts/", 403},
        {"/images/LOGO.GIF", 200},
        {"/webcam/0.jpg", 200},
        {"/webcam/cap.bmp", 403},
        {"/sharedfiles/a.txt", 404},
        {"/images/missing.gif", 404},
        {"relative.html", 404},
    };
    // The path is printed with each failure so the failing case can be seen.
    for (const Case& c : cases)
        EXPECT_EQ(Exchange(server.port(), Get(c.path)).status, c.status) << c.path;
}

TEST_F(StaticFiles, ProtectedIncomingAsksForCredentialsAndKeepsLastAccess)
{
    // The leading "; accounts" line must survive the rewrite, as the starts_with check below
    // requires.
    WritePasswords("; accounts\r\n[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
    Server server(profile);
    // Without credentials the exact status text and realm are expected, and no body.
    Response challenge = Exchange(server.port(), Get("/Incoming/private.txt"));
    EXPECT_EQ(challenge.statusLine, "HTTP/1.1 401 Authorization Required");
    EXPECT_EQ(challenge.Header("WWW-Authenticate"), "Basic realm=\"Password Protected Area\"");
    EXPECT_EQ(challenge.body, "");
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kWrongCredentials)).status, 401);

    Response granted = Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials));
    EXPECT_EQ(granted.status, 200);
    EXPECT_EQ(granted.body, "for guests");
    // A granted answer carries no challenge header.
    EXPECT_FALSE(granted.HasHeader("WWW-Authenticate"));

    // The clear password of the hand-written file is now stored hashed, and
    // the last access is no longer the one written by hand.
    std::string passwords = ReadPasswords();
    // The prefix shows that the comment line and section were kept in place while the stored
    // password was replaced by a pbkdf2-sha256 hash.
    EXPECT_TRUE(passwords.starts_with("; accounts\r\n[guest]\r\npw=$pbkdf2-sha256$")) << passwords;
    EXPECT_EQ(passwords.find("pw=secret"), std::string::npos);
    // The hand-written times line no longer begins with 1,1, so the server has rewritten it.
    EXPECT_EQ(passwords.find("times=1,1,"), std::string::npos);
    // A second login must succeed against the hashed form.
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials)).status, 200);
}

TEST_F(StaticFiles, OneCredentialLinePerRequestAndGuessersWaitTheirTurn)
{
    WritePasswords("[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
    Server server(profile);
    std::string many;
    // A thousand Authorization lines give 400. So do two identical right ones, so the check counts
    // the lines and does not depend on their content.
    for (int i = 0; i < 1000; ++i)
        many += kWrongCredentials;
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", many)).statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", std::string(kGuestCredentials) + kGuestCredentials))
                  .status,
              400);

    // Five wrong guesses from the default address bring in the one-second spacing described below.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kWrongCredentials)).status, 401) << i;
    // From now on this address's attempts are checked a second apart; other
    // addresses are not held up by them.
    auto started = std::chrono::steady_clock::now();
    // guesses is declared after server, so its futures, whose destructors wait for std::async
    // work, finish before the server is destroyed, even after a failed expectation.
    std::vector<std::future<Response>> guesses;
    for (int i = 0; i < 3; ++i)
        guesses.push_back(std::async(std::launch::async, [&] {
            return Exchange(server.port(), Get("/Incoming/private.txt", kWrongCredentials));
        }));
    ExchangeOptions elsewhere;
    // A second loopback address counts as another client.
    elsewhere.sourceAddress = "127.0.0.2";
    Response other = Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials), elsewhere);
    EXPECT_EQ(other.status, 200);
    size_t answered = std::count_if(guesses.begin(), guesses.end(), [](auto& guess) {
        return guess.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // When the other address has been answered, at least one guess is still pending, so its wait
    // held nobody else up.
    EXPECT_LT(answered, guesses.size());
    for (auto& guess : guesses)
        EXPECT_EQ(guess.get().status, 401);
    // Three queued guesses a second apart span at least about two seconds, which leaves 100 ms of
    // slack under 2000.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1900));
    // The right password from the guessing address still gets through, in its turn.
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials)).status, 200);
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kWrongCredentials)).status, 401);
}

// Builds a header line for any user and password by Base64Encode of "user:password", for passwords
// that the two constants do not cover.
std::string Credentials(std::string_view user, std::string_view password)
{
    return "Authorization: Basic " + Base64Encode(std::string(user) + ":" + std::string(password)) + "\r\n";
}

// A guess of one's own: a wrong password never seen before, so only a hash
// can judge it.
std::string Guess(int number)
{
    // Callers use numbers 0 to 5 and from 100 up, so no two guesses within a test repeat a
    // password.
    return Get("/Incoming/private.txt", Credentials("guest", "guess-" + std::to_string(number)));
}

// The clear password of the hand-written file is hashed at its first right
// login: from then on every new wrong password costs a hash.
void HashTheStoredPassword(const Server& server)
{
    // The login comes from its own address, so it does not add to the attempts of the addresses
    // the tests then guess from.
    ExchangeOptions from;
    from.sourceAddress = "127.0.0.9";
    // ASSERT_EQ in a void helper ends only this helper on failure, not the calling test.
    ASSERT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials), from).status, 200);
}

TEST_F(StaticFiles, ABurstOfGuessesCostsAFewHashesAndHoldsUpNobodyElse)
{
    WritePasswords("[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
    Server server(profile);
    HashTheStoredPassword(server);
    // What one hash costs the server, each from an address of its own.
    auto before = server.CpuTime();
    constexpr int kAlone = 6;
    for (int i = 0; i < kAlone; ++i) {
        ExchangeOptions from;
        from.sourceAddress = "127.0.1." + std::to_string(i + 1);
        EXPECT_EQ(Exchange(server.port(), Guess(i), from).status, 401);
    }
    // For example, if six guesses used 120 ms in total, perHash is 20 ms, and the burst below must
    // stay under 300 ms.
    const auto perHash = (server.CpuTime() - before) / kAlone;

    // The limit of perHash * 15 leaves room above the few hashes the burst should cost.
    before = server.CpuTime();
    // Sixty connections from the same address send their guesses without reading, so all are
    // pending at once.
    constexpr int kBurst = 60;
    std::vector<std::unique_ptr<Connection>> burst;
    for (int i = 0; i < kBurst; ++i) {
        burst.push_back(std::make_unique<Connection>(server.port()));
        burst.back()->Send(Guess(100 + i));
    }
    ExchangeOptions elsewhere;
    elsewhere.sourceAddress = "127.0.0.2";
    // Another address is answered while the burst is still pending.
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials), elsewhere).status, 200);
    // The 30-second read limit allows for the one-per-second checks that the last of the burst can
    // wait for.
    for (auto& connection : burst)
        EXPECT_EQ(ParseResponse(connection->ReadAnswer(std::chrono::seconds(30))).status, 401);
    // Four wait and the rest are answered unchecked; then one a second.
    EXPECT_LT(server.CpuTime() - before, perHash * 15) << "per hash " << perHash.count() << " ms";
}

TEST_F(StaticFiles, AttemptsOfClientsThatLeftGiveBackTheirTurns)
{
    WritePasswords("[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
    Server server(profile);
    // Six wrong guesses from the default address start the one-second spacing for it.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Exchange(server.port(), Guess(i)).status, 401);
    // Each gone before its turn, which would have been a second after the last.
    for (int i = 0; i < 40; ++i) {
        // Each of the forty guesses is sent, and its client leaves after 10 ms, well before its
        // one-second turn.
        Connection guess(server.port());
        guess.Send(Guess(100 + i));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        guess.ResetOnClose();
    }
    ExchangeOptions patient;
    // The 60-second client limit is above the 20-second bound checked below. A server that kept
    // the forty turns would take about forty seconds and fail that bound, not hit the client
    // limit.
    patient.timeout = std::chrono::seconds(60);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kGuestCredentials), patient).status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
        << "forty abandoned turns would take forty seconds";
}

TEST_F(StaticFiles, FileAnswerHeadersAndHeadRequest)
{
    // Aged before the server starts. After 100 seconds the file no longer counts as just written.
    Age(Www("data.bin"), 100);
    Server server(profile);
    Response get = Exchange(server.port(), Get("/data.bin"));
    EXPECT_EQ(get.statusLine, "HTTP/1.1 200 OK");
    // Headers must come in exactly this order. Unlike webcam files, plain files carry no
    // Cache-Control.
    EXPECT_EQ(get.HeaderNames(), (std::vector<std::string>{"Server", "Date", "Referer", "Last-Modified", "ETag",
                                                           "Accept-Ranges", "Content-Length", "Content-Type"}));
    EXPECT_EQ(get.Header("Content-Length"), "1000");
    EXPECT_EQ(get.Header("Accept-Ranges"), "bytes");
    EXPECT_EQ(get.Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(get.body, Bytes(1000));

    // HEAD is sent as a raw request. It must give no body and must leave the connection open.
    Response head = Exchange(server.port(), "HEAD /data.bin HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.body, "");
    EXPECT_FALSE(head.closedByServer);
    // Date is dropped before comparing, since the second may change between the two exchanges.
    auto withoutDate = [](std::vector<std::pair<std::string, std::string>> headers) {
        std::erase_if(headers, [](const auto& header) { return header.first == "Date"; });
        return headers;
    };
    EXPECT_EQ(head.statusLine, get.statusLine);
    EXPECT_EQ(withoutDate(head.headers), withoutDate(get.headers));

    // HTML gets a utf-8 charset, and an unknown extension falls back to the same type as .bin.
    EXPECT_EQ(Exchange(server.port(), Get("/index.html")).Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(Exchange(server.port(), Get("/page.unknownext")).Header("Content-Type"), "application/octet-stream");
}

TEST_F(StaticFiles, ConditionalRequestsAndEntityTags)
{
    Server server(profile);
    // Just written: the tag is weak. Older: strong, with the same numbers.
    Response fresh = Exchange(server.port(), Get("/data.bin"));
    // The file was just written by SetUp, so the tag has the W/ prefix. Its 3e8 field is 1000 in
    // hexadecimal, the file's length.
    EXPECT_TRUE(fresh.Header("ETag").starts_with("W/\"0-3e8-")) << fresh.Header("ETag");
    // Ten seconds old is enough for a strong tag with the same fields.
    Age(Www("data.bin"), 10);
    Response old = Exchange(server.port(), Get("/data.bin"));
    std::string tag = old.Header("ETag");
    EXPECT_TRUE(tag.starts_with("\"0-3e8-")) << tag;

    std::string lastModified = old.Header("Last-Modified");
    // An If-Modified-Since equal to Last-Modified gives 304 with only three headers.
    Response notModified = Exchange(server.port(), Get("/data.bin", "If-Modified-Since: " + lastModified + "\r\n"));
    EXPECT_EQ(notModified.statusLine, "HTTP/1.1 304 Not Modified");
    EXPECT_EQ(notModified.HeaderNames(), (std::vector<std::string>{"Server", "Date", "Referer"}));
    EXPECT_EQ(notModified.body, "");
    // The strong tag from the aged file also gives 304.
    EXPECT_EQ(Exchange(server.port(), Get("/data.bin", "If-None-Match: " + tag + "\r\n")).status, 304);
    // Values that cannot be used are ignored, and the whole file is sent. These are a word instead
    // of a date, the "*" tag and minute 99.
    for (const char* garbage : {"If-Modified-Since: yesterday\r\n", "If-None-Match: *\r\n",
                                "If-Modified-Since: Sun, 06 Nov 1994 08:99:37 GMT\r\n"})
        EXPECT_EQ(Exchange(server.port(), Get("/data.bin", garbage)).status, 200) << garbage;

    // Rewritten a second later: the whole file again.
    Age(Www("data.bin"), 9);
    // Age(…, 9) after Age(…, 10) makes the file one second newer than lastModified, so the old
    // date no longer matches.
    Response changed = Exchange(server.port(), Get("/data.bin", "If-Modified-Since: " + lastModified + "\r\n"));
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, Bytes(1000));
}

TEST_F(StaticFiles, OneOpenEndedRange)
{
    Server server(profile);
    // The end of the range is ignored, and the answer runs to the end of the file. 1000-100 gives
    // 900 bytes, from byte 100 to byte 999.
    Response partial = Exchange(server.port(), Get("/data.bin", "Range: bytes=100-199\r\n"));
    EXPECT_EQ(partial.statusLine, "HTTP/1.1 206 Partial Content");
    EXPECT_EQ(partial.Header("Content-Length"), "900");
    EXPECT_EQ(partial.Header("Content-Range"), "bytes 100-999/1000");
    EXPECT_EQ(partial.body, Bytes(1000).substr(100));

    EXPECT_EQ(Exchange(server.port(), Get("/data.bin", "Range: bytes=0-\r\n")).Header("Content-Range"),
              "bytes 0-999/1000");
    // A start equal to the length, a suffix range and a start too large to hold all fall back to
    // the whole file with 200.
    for (const char* whole :
         {"Range: bytes=1000-\r\n", "Range: bytes=-5\r\n", "Range: bytes=99999999999999999999-\r\n"}) {
        Response response = Exchange(server.port(), Get("/data.bin", whole));
        EXPECT_EQ(response.status, 200) << whole;
        EXPECT_EQ(response.body.size(), 1000u) << whole;
    }
}

TEST_F(StaticFiles, WebcamFilesAreAlwaysRevalidated)
{
    Server server(profile);
    WriteWebcamPictures();
    // Aged after being written, itself after server start. The tag still keeps W/, unlike data.bin
    // at the same age.
    Age(Www("Webcam/0.jpg"), 100);
    Response picture = Exchange(server.port(), Get("/webcam/0.jpg"));
    EXPECT_EQ(picture.Header("Cache-Control"), "max-age=0,must-revalidate");
    EXPECT_TRUE(picture.Header("ETag").starts_with("W/")) << picture.Header("ETag");
    EXPECT_EQ(picture.Header("Content-Type"), "image/jpeg");
    Response notModified = Exchange(
        server.port(), Get("/webcam/0.jpg", "If-Modified-Since: " + picture.Header("Last-Modified") + "\r\n"));
    EXPECT_EQ(notModified.status, 304);
    // A 304 for a webcam file keeps Cache-Control as its fourth header.
    EXPECT_EQ(notModified.HeaderNames(), (std::vector<std::string>{"Server", "Date", "Referer", "Cache-Control"}));
}

TEST_F(StaticFiles, AdditionalShareServesItsTreeAndNothingAround)
{
    OutsideFolder tree;
    tree.Write("Tree/Sub/File.txt", "inside");
    tree.Write("secret.txt", "outside");
    tree.Write("Treehouse/a.txt", "sibling");
    // Accounts exist, so that refusals in this test cannot come from a missing passwords file.
    WritePasswords("[guest]\r\npw=secret\r\ntimes=1,1,1\r\n");
    // Each line is a URL prefix, a flag and an absolute target with a trailing slash, separated by
    // semicolons. The home share points at the profile itself and the system share at the root.
    profile.WriteFile("data/WebServer/Folders.txt", "tree/;false;" + tree.path + "/Tree/\r\n" + "home/;false;" +
                                                        profile.home() + "/\r\n" + "system/;false;/\r\n");
    Server server(profile);
    // The 404 cases try to leave the tree by "..", by encoded dots or slash, by backslashes and by
    // a NUL. Others reach the sibling Treehouse, whose name begins with Tree, or use names too
    // long to exist.
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {"/tree/sub/file.txt", 200},
        {"/TREE/Sub/FILE.TXT", 200},
        {"/tree/../secret.txt", 404},
        {"/tree/%2e%2e/secret.txt", 404},
        {"/tree/..%2fsecret.txt", 404},
        {"/tree/sub/../../treehouse/a.txt", 404},
        {"/tree/sub/file.txt%00.html", 404},
        {"/tree/sub\\..\\..\\secret.txt", 404},
        {"/tree/" + std::string(300, 'x'), 404},
        {"/tree/" + std::string(5000, 'x') + "/a", 404},
        // The program's own profile and the system's folders are refused.
        {"/home/data/WebServer/Passwords.txt", 403},
        {"/home/registry.reg", 403},
        {"/home/www/index.html", 403},
        {"/system/etc/passwd", 403},
        {"/system/proc/self/environ", 403},
        {"/system" + tree.path.substr(tree.path.find('/')) + "/secret.txt", 200},
    };
    // The last case works because tree.path starts with '/', so find returns 0 and the whole /tmp
    // path follows "/system". A share of the root still serves ordinary folders and refuses only
    // the profile and system folders.
    for (const Case& c : cases)
        EXPECT_EQ(Exchange(server.port(), Get(c.path)).status, c.status) << c.path.substr(0, 80);
    // The served file's contents are also checked, not only the status.
    EXPECT_EQ(Exchange(server.port(), Get("/tree/sub/file.txt")).body, "inside");
}

TEST_F(StaticFiles, LinksPlacedInTheSiteAreFollowed)
{
    OutsideFolder tree;
    tree.Write("photo.jpg", "photo");
    // A folder link in Share leads out of the site, into the temporary tree.
    fs::create_directory_symlink(tree.path, Www("Share/Linked"));
    Server server(profile);
    EXPECT_EQ(Exchange(server.port(), Get("/share/linked/photo.jpg")).body, "photo");
    // %20 is decoded, and "sub/mixed case.txt" matches "Sub/Mixed Case.TXT" in any case.
    EXPECT_EQ(Exchange(server.port(), Get("/share/sub/mixed%20case.txt")).body, "mixed");
}

TEST_F(StaticFiles, LinksAreJudgedByWhereTheyLead)
{
    OutsideFolder tree;
    tree.Write("Open/a.txt", "open");
    tree.Write("Open/Inner/b.txt", "inner");
    // A shell script that writes a CGI header and the body "ran". It is made executable next.
    tree.Write("Open/script.cgi", "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nran'\n");
    fs::permissions(tree.path + "/Open/script.cgi", fs::perms(0755));
    // Shares are set up that reach the profile's data folder and /etc only through links.
    fs::create_directory_symlink(profile.home() + "/data/WebServer", tree.path + "/data-link");
    fs::create_directory_symlink("/etc", tree.path + "/etc-link");
    WritePasswords("[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
    // The closed share, with the flag true, targets a folder inside the open share. The cases
    // below show that this flag asks for credentials.
    profile.WriteFile("data/WebServer/Folders.txt",
                      "data/;false;" + tree.path + "/data-link/\r\n" + "etc/;false;" + tree.path + "/etc-link/\r\n" +
                          "open/;false;" + tree.path + "/Open/\r\n" + "closed/;true;" + tree.path + "/Open/Inner/\r\n");
    // The relative link "../Incoming" resolves from www/Share to www/Incoming.
    fs::create_directory_symlink("/etc", Www("Share/SysLink"));
    fs::create_directory_symlink("../Incoming", Www("Share/InLink"));
    // A file link to the passwords file, placed in an open folder.
    fs::create_symlink(profile.home() + "/data/WebServer/Passwords.txt", Www("Share/pw.txt"));
    fs::create_symlink(tree.path + "/Open/script.cgi", Www("Scripts/linked.cgi"));
    // Lists the linked script so that it runs, as its 200 with and without credentials shows.
    profile.WriteFile("data/WebServer/Executables.txt", "true linked.cgi\r\n");
    Server server(profile);
    // __LINE__ is kept in each case so that a failure names the case that failed. Each path is
    // asked without and then with credentials.
    struct Case {
        int line;
        std::string path;
        int status;
        int withCredentials;
    } cases[] = {
        {__LINE__, "/data/passwords.txt", 403, 403},  // a share that leads into the profile
        {__LINE__, "/data/", 403, 403},
        {__LINE__, "/etc/passwd", 403, 403},            // a share that leads to /etc
        {__LINE__, "/share/syslink/passwd", 403, 403},  // a link in Share to /etc
        {__LINE__, "/share/syslink/", 403, 403},
        {__LINE__, "/share/pw.txt", 403, 403},              // a file link into the profile
        {__LINE__, "/scripts/linked.cgi", 200, 200},        // a program outside the refused folders runs
        {__LINE__, "/share/inlink/private.txt", 401, 200},  // a link in Share into Incoming
        {__LINE__, "/share/inlink/", 401, 200},
        {__LINE__, "/incoming/private.txt", 401, 200},
        {__LINE__, "/open/a.txt", 200, 200},
        {__LINE__, "/open/inner/b.txt", 401, 200},  // a protected share inside an open one
        {__LINE__, "/open/inner/", 401, 200},
        {__LINE__, "/closed/b.txt", 401, 200},
        {__LINE__, "/share/a.txt", 200, 200},
        {__LINE__, "/index.html", 200, 200},  // the site itself lies inside the (refused) profile
    };
    // /open/inner/b.txt is reached through the open share, but it asks for credentials because the
    // file lies in the closed share's folder. Each case is judged by where its path ends up.
    for (const Case& c : cases) {
        EXPECT_EQ(Exchange(server.port(), Get(c.path)).status, c.status) << c.line << ": " << c.path;
        EXPECT_EQ(Exchange(server.port(), Get(c.path, kGuestCredentials)).status, c.withCredentials)
            << c.line << ": " << c.path;
    }
}

// Someone who may write into a share swaps a plain file and a link to the
// password database over one name, and a folder and a link to the data
// folder over another, as fast as they can while requests run. What is
// answered is what was judged: never the database, never its folder.
TEST_F(StaticFiles, LinksSwappedInWhileRequestsRunNeverLeak)
{
    // Any body that contains the pw line means the passwords file itself was served.
    constexpr std::string_view kSecret = "pw=swapped-in-secret";
    WritePasswords("[guest]\r\npw=swapped-in-secret\r\ntimes=1,1,1\r\n");
    const std::string data = profile.home() + "/data/WebServer";
    profile.WriteFile("www/Share/race.txt", "harmless");
    // RENAME_EXCHANGE swaps the two names atomically. At every moment one name holds the plain
    // file and the other the link, so requests see each in turn.
    fs::create_symlink(data + "/Passwords.txt", Www("Share/race.swap"));
    profile.WriteFile("www/Share/racedir/harmless.txt", "harmless");
    // For the folder pair, a leak shows as "Passwords.txt" in a listing body.
    fs::create_directory_symlink(data, Www("Share/racedir.swap"));
    Server server(profile);

    std::atomic<bool> stop{false};
    // Loops until stop is set. Failures of renameat2 are ignored.
    std::thread swapper([&] {
        while (!stop)
            for (const char* name : {"Share/race.txt", "Share/racedir"})
                ::renameat2(AT_FDCWD, Www(std::string(name) + ".swap").c_str(), AT_FDCWD, Www(name).c_str(),
                            RENAME_EXCHANGE);
    });
    // Bounded by count and by time; a correctness check, not a timed one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::atomic<int> leaks{0};
    std::atomic<int> served{0};
    auto client = [&](std::string_view path, std::string_view leaked) {
        // Each client stops at 1500 requests or at the deadline, whichever comes first.
        for (int i = 0; i < 1500 && std::chrono::steady_clock::now() < deadline; ++i) {
            Response answer = Exchange(server.port(), Get(path));
            // The bool results add 0 or 1 to the atomic counters.
            leaks += answer.body.find(leaked) != std::string::npos;
            served += answer.status == 200;
        }
    };
    std::vector<std::thread> clients;
    for (int i = 0; i < 2; ++i) {
        // Two clients run for each path, four in total.
        clients.emplace_back(client, "/share/race.txt", kSecret);
        clients.emplace_back(client, "/share/racedir/", "Passwords.txt");
    }
    for (std::thread& c : clients)
        c.join();
    // stop is set only after every client has joined, so swapping goes on for every request. The
    // swapper is joined before the checks.
    stop = true;
    swapper.join();
    EXPECT_EQ(leaks, 0);
    // Without this check, a server that refused everything would pass too.
    EXPECT_GT(served, 0);  // the plain file and folder were still served between swaps
}

TEST_F(StaticFiles, MethodsAndBodiesThatGetNoFile)
{
    Server server(profile);
    // A GET with a body is refused with 501.
    Response withBody = Exchange(server.port(), "GET /data.bin HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(withBody.statusLine, "HTTP/1.1 501 Not Implemented");
    EXPECT_EQ(withBody.body, "");
    EXPECT_TRUE(withBody.closedByServer);  // its body was never read

    // Other methods, and a POST to a file, are not implemented: said so
    // rather than closed without a word, and the connection is kept.
    for (const char* request : {"BREW /data.bin HTTP/1.1\r\n\r\n", "get /data.bin HTTP/1.1\r\n\r\n",
                                "POST /data.bin HTTP/1.1\r\nContent-Length: 0\r\n\r\n"}) {
        // An unknown method, a lowercase "get" and a POST with an empty body each get an empty
        // 501.
        Response refused = Exchange(server.port(), request);
        EXPECT_EQ(refused.statusLine, "HTTP/1.1 501 Not Implemented") << request;
        EXPECT_EQ(refused.body, "") << request;
        EXPECT_FALSE(refused.closedByServer) << request;
    }
    // A simple request gets the bytes alone; only GET may be one.
    Response simple = Exchange(server.port(), "GET /index.html\r\n");
    // A request without a version gets the file's bytes alone, with no status line or headers, so
    // the raw stream is compared.
    EXPECT_EQ(simple.raw, "<html>home</html>");
    // Without a version, HEAD and POST are rejected as 400, not as 501.
    for (const char* request : {"HEAD /index.html\r\n", "POST /index.html\r\n"}) {
        Response refused = Exchange(server.port(), request);
        EXPECT_EQ(refused.statusLine, "HTTP/1.1 400 Bad Request") << request;
        EXPECT_EQ(refused.body, "") << request;
    }
}

TEST_F(StaticFiles, LargeFileArrivesWhole)
{
    // Three mebibytes and 17 bytes, so a short tail follows the whole mebibytes.
    std::string big = Bytes(3 * 1024 * 1024 + 17);
    profile.WriteFile("www/big.bin", big);
    Server server(profile);
    Response response = Exchange(server.port(), Get("/big.bin"));
    EXPECT_EQ(response.Header("Content-Length"), std::to_string(big.size()));
    // EXPECT_TRUE on == keeps gtest from printing megabytes of body on a failure.
    EXPECT_TRUE(response.body == big);
}

TEST_F(StaticFiles, FileGrowingWhileSentGivesTheAnnouncedLength)
{
    // 8 MiB, 8388608 bytes, is the length announced before the file grows.
    std::string big = Bytes(8 * 1024 * 1024);
    profile.WriteFile("www/growing.log", big);
    Server server(profile);
    // The answer is left unread, so the server fills the socket buffers and is still sending when
    // the file grows.
    Connection client(server.port());
    client.Send(Get("/growing.log"));
    // The client does not read yet, so the server is still sending when the
    // file grows.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The temporary ofstream is closed at the end of the statement, so the extra mebibyte is on
    // disk before the answer is read.
    std::ofstream(profile.www() + "/growing.log", std::ios::binary | std::ios::app) << std::string(1024 * 1024, 'x');
    Response response = ParseResponse(client.ReadAnswer());
    // The header and the body both stay at the size the file had when the request came, not the
    // size after the append.
    EXPECT_EQ(response.Header("Content-Length"), std::to_string(big.size()));
    EXPECT_EQ(response.body.size(), big.size());
}

// curl as the client: redirects, credentials, conditions and a resumed download.
TEST_F(StaticFiles, RealClient)
{
    WritePasswords("[guest]\r\npw=secret\r\ntimes=1,1,999999999999999999\r\n");
    Age(Www("data.bin"), 100);
    Server server(profile);
    std::string base = "http://127.0.0.1:" + std::to_string(server.port());
    std::string out = profile.home() + "/curl.out";
    // -s silences curl, -o stores the body in out, and -w prints only the status code, which is
    // read from the pipe. Errors from curl are not checked and give an empty string.
    auto curl = [&](const std::string& arguments) {
        std::string command = "curl -s -o '" + out + "' -w '%{http_code}' " + arguments + " 2>/dev/null";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        char code[16] = {};
        std::fgets(code, sizeof code, pipe);
        ::pclose(pipe);
        return std::string(code);
    };
    auto downloaded = [&] { return ReadWholeFile(out); };

    // -L follows the 302 from "/" to /index.html.
    EXPECT_EQ(curl("-L '" + base + "/'"), "200");
    EXPECT_EQ(downloaded(), "<html>home</html>");
    EXPECT_EQ(curl("'" + base + "/Incoming/private.txt'"), "401");
    EXPECT_EQ(curl("-u guest:secret '" + base + "/Incoming/private.txt'"), "200");
    EXPECT_EQ(downloaded(), "for guests");
    // A date before the file's time gives the whole file, and a date after it gives 304.
    EXPECT_EQ(curl("-z 'Sat, 01 Jan 2000 00:00:00 GMT' '" + base + "/data.bin'"), "200");
    EXPECT_EQ(curl("-z 'Fri, 01 Jan 2100 00:00:00 GMT' '" + base + "/data.bin'"), "304");
    // -r 100- asks for an open-ended range. The download then holds the last 900 bytes.
    EXPECT_EQ(curl("-r 100- '" + base + "/data.bin'"), "206");
    EXPECT_EQ(downloaded(), Bytes(1000).substr(100));
    // -I sends HEAD.
    EXPECT_EQ(curl("-I '" + base + "/data.bin'"), "200");
}

}  // namespace
