// The upload receiver: the real program run on its own with a posted body
// on its standard input, and through the server with a real client.
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBoundary = "------------------------4d8e0f1a2b3c4d5e";

std::string FilePart(std::string_view disposition, std::string_view data)
{
    std::string body = "--" + std::string(kBoundary) + "\r\n";
    body += std::string(disposition) + "\r\n";
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += data;
    body += "\r\n--" + std::string(kBoundary) + "\r\n";
    body += "Content-Disposition: form-data; name=\"Attach.x\"\r\n\r\nPost File\r\n";
    body += "--" + std::string(kBoundary) + "--\r\n";
    return body;
}

std::string Upload(std::string_view fileName, std::string_view data)
{
    return FilePart("Content-Disposition: form-data; name=\"attfile\"; filename=\"" + std::string(fileName) + "\"",
                    data);
}

// Names in a folder, with their contents (folders as "<dir>").
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_directory() ? "<dir>" : ReadWholeFile(entry.path());
    return contents;
}

// A site with Scripts and Incoming and a temporary folder of its own, in
// which the receiver runs as the server runs it.
class Site {
public:
    Site()
    {
        char pattern[] = "/tmp/kx_upcatch_XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "Scripts");
        fs::create_directories(root_ / "Incoming");
        fs::create_directories(root_ / "tmp");
    }
    ~Site() { fs::remove_all(root_); }
    fs::path incoming() const { return root_ / "Incoming"; }
    fs::path temporary() const { return root_ / "tmp"; }
    fs::path root() const { return root_; }

    struct Run {
        std::string output;
        int exitStatus = -1;
    };
    // Runs the receiver with CONTENT_LENGTH `length`; the body is written
    // and then the input closed.
    Run Receive(const std::string& body, size_t length) const
    {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            if (::chdir((root_ / "Scripts").c_str()) != 0)
                ::_exit(127);
            std::string tmp = "TMPDIR=" + temporary().string();
            std::string contentLength = "CONTENT_LENGTH=" + std::to_string(length);
            char* env[] = {tmp.data(), contentLength.data(), const_cast<char*>("SERVER_NAME=127.0.0.1"),
                           const_cast<char*>("SERVER_PORT=8080"), nullptr};
            char* argv[] = {const_cast<char*>("upcatch.exe"), nullptr};
            ::execve(KX_UPCATCH_BINARY, argv, env);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        // The receiver may stop reading early; the rest is not its concern.
        auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
        for (size_t at = 0; at < body.size();) {
            ssize_t n = ::write(input[1], body.data() + at, body.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        ::signal(SIGPIPE, oldPipe);
        ::close(input[1]);
        Run run;
        char chunk[4096];
        for (ssize_t n; (n = ::read(output[0], chunk, sizeof chunk)) > 0;)
            run.output.append(chunk, size_t(n));
        ::close(output[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    fs::path root_;
};

constexpr std::string_view kAnswer = "Status:302 Re-Direct\r\nLocation: http://127.0.0.1:8080/\r\n\r\n";

}  // namespace

TEST(Upcatch, StoresWhatItCanAndLeavesNothingElseWhateverTheBody)
{
    const std::string photo = RandomBytes(100'000, 1);
    const std::string dashes = "line one\r\n-- a line that starts with two hyphens\r\n--\r\n----";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC.txt";  // "Grüße 日本.txt"
    struct Case {
        int line;
        const char* what;
        std::string body;
        long lengthDelta;  // CONTENT_LENGTH minus the bytes sent
        std::map<std::string, std::string> stored;
        const char* status;  // of the answer; nullptr for the redirection home
    } cases[] = {
        {__LINE__, "plain upload", Upload("photo.jpg", photo), 0, {{"photo.jpg", photo}}, nullptr},
        {__LINE__, "Windows path", Upload("C:\\Pictures\\photo.jpg", photo), 0, {{"photo.jpg", photo}}, nullptr},
        {__LINE__, "path up and out", Upload("../x.exe", "MZ"), 0, {{"x.exe", "MZ"}}, nullptr},
        {__LINE__, "path down", Upload("a/b/x.exe", "MZ"), 0, {{"x.exe", "MZ"}}, nullptr},
        {__LINE__, "last lines begin with hyphens", Upload("notes.txt", dashes), 0, {{"notes.txt", dashes}}, nullptr},
        {__LINE__, "empty file", Upload("empty.dat", ""), 0, {{"empty.dat", ""}}, nullptr},
        {__LINE__, "markup characters in the name", Upload("<b>&\"q\".txt", "x"), 0, {{"<b>&\"q\".txt", "x"}},
         nullptr},
        {__LINE__, "UTF-8 name", Upload(utf8, "x"), 0, {{utf8, "x"}}, nullptr},
        {__LINE__, "semicolon inside the quotes", Upload("notes; draft.txt", "x"), 0, {{"notes; draft.txt", "x"}},
         nullptr},
        {__LINE__, "quote escaped by a backslash", Upload("say \\\"hi\\\".txt", "x"), 0, {{"say \"hi\".txt", "x"}},
         nullptr},
        {__LINE__, "quote percent-encoded", Upload("say %22hi%22.txt", "x"), 0, {{"say \"hi\".txt", "x"}}, nullptr},
        {__LINE__, "no file chosen", Upload("", ""), 0, {}, "400 Bad Request"},
        {__LINE__, "name is a folder reference", Upload("..", "x"), 0, {}, "400 Bad Request"},
        {__LINE__, "name made only of dots", Upload("...", "x"), 0, {}, "400 Bad Request"},
        {__LINE__, "control character in the name", Upload("a\x01.txt", "x"), 0, {}, "400 Bad Request"},
        {__LINE__, "name too long", Upload(std::string(256, 'n'), "x"), 0, {}, "400 Bad Request"},
        {__LINE__, "no filename", FilePart("Content-Disposition: form-data; name=\"attfile\"", "x"), 0, {},
         "400 Bad Request"},
        {__LINE__, "filename without quotes",
         FilePart("Content-Disposition: form-data; name=\"attfile\"; filename=photo.jpg", "x"), 0, {},
         "400 Bad Request"},
        {__LINE__, "header line beyond its limit",
         FilePart("Content-Disposition: form-data; name=\"attfile\"; filename=\"" + std::string(3000, 'n') + "\"",
                  "x"),
         0, {}, "400 Bad Request"},
        {__LINE__, "announced longer than sent", Upload("photo.jpg", photo), 1, {}, "400 Bad Request"},
        {__LINE__, "body cut short", Upload("photo.jpg", photo).substr(0, 50'000), 50'000, {}, "400 Bad Request"},
        {__LINE__, "not multipart at all", "hello", 0, {}, "400 Bad Request"},
        {__LINE__, "nothing", "", 0, {}, "400 Bad Request"},
    };
    for (const Case& c : cases) {
        Site site;
        Site::Run run = site.Receive(c.body, size_t(long(c.body.size()) + c.lengthDelta));
        if (c.status) {
            EXPECT_TRUE(run.output.starts_with(std::string("Status: ") + c.status + "\r\n"))
                << c.line << ": " << c.what << "\n" << run.output;
            EXPECT_NE(run.output.find("<a href=\"/\">"), std::string::npos) << c.line << ": " << c.what;
        } else {
            EXPECT_EQ(run.output, kAnswer) << c.line << ": " << c.what;
        }
        EXPECT_EQ(run.exitStatus, 0) << c.line << ": " << c.what;
        EXPECT_EQ(Contents(site.incoming()), c.stored) << c.line << ": " << c.what;
        EXPECT_TRUE(Contents(site.temporary()).empty()) << c.line << ": staging file left by " << c.what;
        EXPECT_EQ(Contents(site.root()).size(), 3u) << c.line << ": nothing beside Incoming for " << c.what;
    }
}

TEST(Upcatch, TakenNamesAreNumberedAndConcurrentUploadsNeverShareOne)
{
    Site site;
    fs::create_directory(site.incoming() / "photo.jpg");  // a folder takes the name too
    const std::string a = RandomBytes(3'000'000, 2);
    const std::string b = RandomBytes(3'000'000, 3);
    std::thread first([&] { site.Receive(Upload("photo.jpg", a), Upload("photo.jpg", a).size()); });
    std::thread second([&] { site.Receive(Upload("photo.jpg", b), Upload("photo.jpg", b).size()); });
    first.join();
    second.join();
    site.Receive(Upload("README", "r"), Upload("README", "r").size());
    site.Receive(Upload("README", "s"), Upload("README", "s").size());
    site.Receive(Upload(".profile", "p"), Upload(".profile", "p").size());
    site.Receive(Upload(".profile", "q"), Upload(".profile", "q").size());

    std::map<std::string, std::string> contents = Contents(site.incoming());
    ASSERT_EQ(contents.size(), 7u);
    EXPECT_EQ(contents["photo.jpg"], "<dir>");
    EXPECT_TRUE((contents["photo(1).jpg"] == a && contents["photo(2).jpg"] == b) ||
                (contents["photo(1).jpg"] == b && contents["photo(2).jpg"] == a));
    EXPECT_EQ(contents["README"], "r");
    EXPECT_EQ(contents["README(1)"], "s");
    EXPECT_EQ(contents[".profile"], "p");
    EXPECT_EQ(contents["(1).profile"], "q");
}

TEST(Upcatch, MissingIncomingFolderStoresNothingAndSaysSo)
{
    Site site;
    fs::remove(site.incoming());
    Site::Run run = site.Receive(Upload("photo.jpg", "x"), Upload("photo.jpg", "x").size());
    EXPECT_TRUE(run.output.starts_with("Status: 500 Internal Server Error\r\n")) << run.output;
    EXPECT_NE(run.output.find("Incoming folder"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(site.incoming()));
    EXPECT_TRUE(Contents(site.temporary()).empty());
}

namespace {

// The receiver in a served site, runnable as /scripts/upcatch.exe.
class UpcatchServed : public ::testing::Test {
protected:
    UpcatchServed()
    {
        fs::create_directories(incoming());
        fs::create_directories(fs::path(profile.www()) / "Scripts");
        fs::copy_file(KX_UPCATCH_BINARY, fs::path(profile.www()) / "Scripts" / "upcatch.exe");
        fs::permissions(fs::path(profile.www()) / "Scripts" / "upcatch.exe", fs::perms(0755));
        profile.WriteFile("data/WebServer/Executables.txt", "true upcatch.exe\r\n");
    }
    fs::path incoming() const { return fs::path(profile.www()) / "Incoming"; }

    Profile profile;
};

// Runs curl and returns what it printed (head and body, -i).
std::string Curl(const std::vector<std::string>& arguments)
{
    int output[2];
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(output[1], 1);
        std::vector<char*> argv{const_cast<char*>("curl")};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp("curl", argv.data());
        ::_exit(127);
    }
    ::close(output[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(output[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, size_t(n));
    ::close(output[0]);
    ::waitpid(pid, nullptr, 0);
    return text;
}

}  // namespace

TEST_F(UpcatchServed, CurlPostsTheSamePhotoThreeTimesAndIsSentHome)
{
    const std::string photo = RandomBytes(300'000, 4);
    fs::path source = fs::path(profile.home()) / "photo.jpg";
    { std::ofstream(source, std::ios::binary) << photo; }
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    for (int i = 0; i < 3; ++i) {
        Response response = ParseResponse(
            Curl({"-s", "-i", "-F", "attfile=@" + source.string(), "-F", "Attach.x=Post File", url}));
        EXPECT_EQ(response.statusLine, "HTTP/1.1 302 Redirection");
        EXPECT_EQ(response.Header("Location"), "http://127.0.0.1:" + std::to_string(server.port()) + "/");
    }
    EXPECT_EQ(Contents(incoming()), (std::map<std::string, std::string>{
                                        {"photo.jpg", photo}, {"photo(1).jpg", photo}, {"photo(2).jpg", photo}}));
}

TEST_F(UpcatchServed, UploadAbandonedMidBodyStoresNothing)
{
    Server server(profile);
    std::string body = Upload("photo.jpg", RandomBytes(200'000, 5));
    {
        Connection client(server.port());
        client.Send("POST /scripts/upcatch.exe HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2));
        std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Contents(incoming()).empty());
}

TEST_F(UpcatchServed, CurlNamesArriveByteExactAndFailuresAreNotSentHome)
{
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    struct Case {
        int line;
        std::string name;  // of the file curl posts
        int status;
    } cases[] = {
        {__LINE__, "notes; draft.txt", 302},
        {__LINE__, "caf\xC3\xA9.txt", 302},
        {__LINE__, "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC.txt", 302},
    };
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        fs::path source = fs::path(profile.home()) / c.name;
        { std::ofstream(source, std::ios::binary) << c.name; }
        Response response = ParseResponse(
            Curl({"-s", "-i", "-F", "attfile=@\"" + source.string() + "\"", "-F", "Attach.x=Post File", url}));
        EXPECT_EQ(response.status, c.status) << c.line << "\n" << response.raw;
        expected[c.name] = c.name;
    }
    EXPECT_EQ(Contents(incoming()), expected);

    // No file chosen: an error page, not the way home.
    std::string empty = Upload("", "");
    Response none = Exchange(server.port(),
                             "POST /scripts/upcatch.exe? HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                             "boundary=" + std::string(kBoundary) + "\r\nContent-Length: " +
                                 std::to_string(empty.size()) + "\r\n\r\n" + empty);
    EXPECT_EQ(none.status, 400) << none.raw;
    EXPECT_FALSE(none.HasHeader("Location"));
    EXPECT_EQ(none.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(none.body.find("No file was sent"), std::string::npos) << none.body;

    fs::remove_all(incoming());
    Response nowhere = ParseResponse(Curl({"-s", "-i", "-F", "attfile=@" + (fs::path(profile.home()) /
                                                                             "registry.reg").string(), url}));
    EXPECT_EQ(nowhere.status, 500) << nowhere.raw;
    EXPECT_NE(nowhere.body.find("Incoming folder"), std::string::npos) << nowhere.body;
}

TEST_F(UpcatchServed, TooBigUploadSaysTheLimitInMib)
{
    profile.SetDword("MaxPostSize", 1);
    fs::path source = fs::path(profile.home()) / "big.bin";
    { std::ofstream(source, std::ios::binary) << RandomBytes(1'200'000, 6); }
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    Response response = ParseResponse(Curl({"-s", "-i", "-F", "attfile=@" + source.string(), url}));
    EXPECT_EQ(response.status, 413) << response.raw;
    EXPECT_NE(response.body.find("1.0 MiB"), std::string::npos) << response.body;
    EXPECT_TRUE(Contents(incoming()).empty());
}
