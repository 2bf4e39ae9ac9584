// The upload receiver: the real program run on its own with a posted body
// on its standard input, and through the server with a real client.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Every hand-built body below uses this string. A delimiter line is two hyphens plus it, and the
// closing one ends with two more hyphens. The near-miss case builds strings that fall just short
// of a delimiter.
constexpr std::string_view kBoundary = "------------------------4d8e0f1a2b3c4d5e";

// One part of a form, its delimiter line first.
std::string Part(std::string_view disposition, std::string_view data)
{
    // The delimiter line, the given disposition header, a fixed Content-Type and a blank line come
    // before the data. In multipart, the CRLF after the data belongs to the next delimiter, so it
    // is not part of the stored file.
    std::string part = "--" + std::string(kBoundary) + "\r\n";
    part += std::string(disposition) + "\r\n";
    part += "Content-Type: application/octet-stream\r\n\r\n";
    part += data;
    part += "\r\n";
    return part;
}

std::string FileField(std::string_view fileName, std::string_view data)
{
    // The file name goes between the quotes as given, unescaped, so cases can pass
    // backslash-escaped quotes, percent signs, control bytes or an empty name straight through.
    return Part("Content-Disposition: form-data; name=\"attfile\"; filename=\"" + std::string(fileName) + "\"", data);
}

// The parts, the submit field and the closing delimiter, as the upload page posts them.
std::string Form(const std::vector<std::string>& parts)
{
    std::string body;
    for (const std::string& part : parts)
        body += part;
    // The submit field always follows the parts, so Form({}) yields only it and the closing
    // delimiter; the large-file test uses that as its tail.
    body += "--" + std::string(kBoundary) + "\r\n";
    body += "Content-Disposition: form-data; name=\"Attach.x\"\r\n\r\nPost File\r\n";
    body += "--" + std::string(kBoundary) + "--\r\n";
    return body;
}

std::string FilePart(std::string_view disposition, std::string_view data)
{
    // Used for dispositions a test writes whole, such as one without a filename or with an
    // unquoted one.
    return Form({Part(disposition, data)});
}

std::string Upload(std::string_view fileName, std::string_view data)
{
    return Form({FileField(fileName, data)});
}

// Names in a folder, with their contents (folders as "<dir>").
std::map<std::string, std::string> Contents(const fs::path& folder)
{
    std::map<std::string, std::string> contents;
    // directory_iterator lists dot files too, so a hidden temporary name left behind shows up in
    // the comparison; only . and .. are skipped.
    for (const auto& entry : fs::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_directory() ? "<dir>" : ReadWholeFile(entry.path());
    return contents;
}

// A site with Scripts and Incoming and a temporary folder of its own, in
// which the receiver runs as the server runs it.
class Site {
public:
    // mkdtemp replaces the Xs in place, hence the writable array. Each Site gets a root of its
    // own, so one case's files never meet another's.
    Site()
    {
        char pattern[] = "/tmp/kx_upcatch_XXXXXX";
        root_ = ::mkdtemp(pattern);
        fs::create_directories(root_ / "Scripts");
        fs::create_directories(root_ / "Incoming");
        fs::create_directories(root_ / "tmp");
    }
    // Removes the whole tree, stored files included.
    ~Site() { fs::remove_all(root_); }
    fs::path incoming() const { return root_ / "Incoming"; }
    fs::path temporary() const { return root_ / "tmp"; }
    fs::path root() const { return root_; }

    struct Run {
        std::string output;
        int exitStatus = -1;
    };
    enum class Ending {
        CloseInput,  // the body is written and the input closed
        Terminate,   // once the receiver has read what was written, SIGTERM, as the server stops a run
    };
    // Runs the receiver with CONTENT_LENGTH `length`.
    Run Receive(const std::string& body, size_t length, Ending ending = Ending::CloseInput) const
    {
        int input[2];
        int output[2];
        // O_CLOEXEC keeps the pipe ends out of the receiver after execve, while the dup2 copies on
        // 0 and 1 do not carry the flag and stay. If the input's write end were inherited, the
        // receiver would hold it open itself and never see the end of its input.
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(input[0], 0);
            ::dup2(output[1], 1);
            // The receiver starts in Scripts with only these four variables, as the server runs
            // it. _exit in the child skips the parent's exit handlers and stdio buffers.
            if (::chdir((root_ / "Scripts").c_str()) != 0)
                ::_exit(127);
            std::string tmp = "TMPDIR=" + temporary().string();
            std::string contentLength = "CONTENT_LENGTH=" + std::to_string(length);
            // CONTENT_LENGTH comes from length, not from the body, so a case can announce more
            // bytes than it sends, or 0.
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
        // Loops over partial writes. An error, such as EPIPE once the receiver has closed its
        // input, stops writing without failing the case.
        for (size_t at = 0; at < body.size();) {
            ssize_t n = ::write(input[1], body.data() + at, body.size() - at);
            if (n <= 0)
                break;
            at += size_t(n);
        }
        ::signal(SIGPIPE, oldPipe);
        // The input stays open until after the signal, so with a short body the receiver is still
        // waiting for the announced rest when SIGTERM arrives.
        if (ending == Ending::Terminate) {
            EXPECT_TRUE(WaitUntilRead(input[1]));
            ::kill(pid, SIGTERM);
        }
        ::close(input[1]);
        Run run;
        char chunk[4096];
        // Reads to end of file, which comes once the receiver exits, since the parent closed its
        // own write end above.
        for (ssize_t n; (n = ::read(output[0], chunk, sizeof chunk)) > 0;)
            run.output.append(chunk, size_t(n));
        ::close(output[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A run ended by a signal reports -1, so expecting 0 after Terminate requires the receiver
        // to exit normally after SIGTERM.
        run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

private:
    // Whether the reader of the pipe has taken all that was written to it.
    static bool WaitUntilRead(int pipeEnd)
    {
        // FIONREAD gives the bytes still in the pipe. The loop checks every 10 ms for up to 20 s,
        // and an ioctl error counts as drained.
        for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
            int unread = 0;
            if (::ioctl(pipeEnd, FIONREAD, &unread) != 0 || unread == 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    fs::path root_;
};

// The names a success answer lists, in order, as "sent>stored".
std::vector<std::string> ListedNames(std::string_view answer)
{
    // Finds each list item's data-sent value and the data-stored value after it. An item sent as
    // x.txt and stored as x (1).txt gives x.txt>x (1).txt. Values stay escaped as in the markup,
    // hence the &lt; and &quot; in expectations.
    std::vector<std::string> names;
    for (size_t at = answer.find("<li data-sent=\""); at != std::string_view::npos;
         at = answer.find("<li data-sent=\"", at + 1)) {
        size_t sent = at + std::string_view("<li data-sent=\"").size();
        size_t sentEnd = answer.find('"', sent);
        size_t stored = answer.find("data-stored=\"", sentEnd) + std::string_view("data-stored=\"").size();
        size_t storedEnd = answer.find('"', stored);
        names.push_back(std::string(answer.substr(sent, sentEnd - sent)) + ">" +
                        std::string(answer.substr(stored, storedEnd - stored)));
    }
    return names;
}

}  // namespace

TEST(Upcatch, StoresWhatItCanAndLeavesNothingElseWhateverTheBody)
{
    const std::string photo = RandomBytes(100'000, 1);
    // Lines that begin with hyphens, a bare two-hyphen line and trailing hyphens are not
    // delimiters and must come back unchanged.
    const std::string dashes = "line one\r\n-- a line that starts with two hyphens\r\n--\r\n----";
    const std::string boundary(kBoundary);
    // Strings close to a delimiter: a cut-short boundary, a full one after a bare LF and before CR
    // CR LF, and two after a single hyphen. Because kBoundary itself begins with hyphens, those
    // last two fall one hyphen short of a delimiter. All of them must be stored as data.
    const std::string boundaryInside = "a\r\n--" + boundary.substr(0, 20) + "\n--" + boundary + "\r\r\n-" + boundary +
                                       "\r\n-" + boundary + "-";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC.txt";  // "Grüße 日本.txt"
    // Three parts: a plain name, a Windows path whose folder part must be dropped, and an empty
    // file named c.
    const std::string three = Form({FileField("a.txt", "one"), FileField("C:\\b.bin", photo), FileField("c", "")});
    // Ends just before the third part's filename, so that part's delimiter has arrived but its
    // header line never finishes.
    const std::string cutInTheThird = three.substr(0, three.find("filename=\"c\""));
    // Each row gives the body, how far CONTENT_LENGTH is off from it, what Incoming must hold and
    // the answer list, and for refused bodies the status. The rows show that any refused name,
    // even a second one, leaves nothing stored, while an empty file field among others is skipped.
    struct Case {
        int line;
        const char* what;
        std::string body;
        long lengthDelta;  // CONTENT_LENGTH minus the bytes sent
        std::map<std::string, std::string> stored;
        std::vector<std::string> listed;  // "sent>stored", for a body stored
        const char* status;               // of the answer when nothing is stored
    } cases[] = {
        {__LINE__,
         "plain upload",
         Upload("photo.jpg", photo),
         0,
         {{"photo.jpg", photo}},
         {"photo.jpg>photo.jpg"},
         nullptr},
        {__LINE__,
         "Windows path",
         Upload("C:\\Pictures\\photo.jpg", photo),
         0,
         {{"photo.jpg", photo}},
         {"photo.jpg>photo.jpg"},
         nullptr},
        {__LINE__, "path up and out", Upload("../x.exe", "MZ"), 0, {{"x.exe", "MZ"}}, {"x.exe>x.exe"}, nullptr},
        {__LINE__, "path down", Upload("a/b/x.exe", "MZ"), 0, {{"x.exe", "MZ"}}, {"x.exe>x.exe"}, nullptr},
        {__LINE__,
         "last lines begin with hyphens",
         Upload("notes.txt", dashes),
         0,
         {{"notes.txt", dashes}},
         {"notes.txt>notes.txt"},
         nullptr},
        {__LINE__,
         "near misses of the boundary inside",
         Upload("near.txt", boundaryInside),
         0,
         {{"near.txt", boundaryInside}},
         {"near.txt>near.txt"},
         nullptr},
        {__LINE__, "empty file", Upload("empty.dat", ""), 0, {{"empty.dat", ""}}, {"empty.dat>empty.dat"}, nullptr},
        {__LINE__,
         "markup characters in the name",
         Upload("<b>&\"q\".txt", "x"),
         0,
         {{"<b>&\"q\".txt", "x"}},
         {"&lt;b&gt;&amp;&quot;q&quot;.txt>&lt;b&gt;&amp;&quot;q&quot;.txt"},
         nullptr},
        {__LINE__, "UTF-8 name", Upload(utf8, "x"), 0, {{utf8, "x"}}, {utf8 + ">" + utf8}, nullptr},
        {__LINE__,
         "semicolon inside the quotes",
         Upload("notes; draft.txt", "x"),
         0,
         {{"notes; draft.txt", "x"}},
         {"notes; draft.txt>notes; draft.txt"},
         nullptr},
        {__LINE__,
         "quote escaped by a backslash",
         Upload("say \\\"hi\\\".txt", "x"),
         0,
         {{"say \"hi\".txt", "x"}},
         {"say &quot;hi&quot;.txt>say &quot;hi&quot;.txt"},
         nullptr},
        {__LINE__,
         "quote percent-encoded",
         Upload("say %22hi%22.txt", "x"),
         0,
         {{"say \"hi\".txt", "x"}},
         {"say &quot;hi&quot;.txt>say &quot;hi&quot;.txt"},
         nullptr},
        {__LINE__,
         "three files",
         three,
         0,
         {{"a.txt", "one"}, {"b.bin", photo}, {"c", ""}},
         {"a.txt>a.txt", "b.bin>b.bin", "c>c"},
         nullptr},
        {__LINE__,
         "one name twice",
         Form({FileField("x.txt", "1"), FileField("x.txt", "2")}),
         0,
         {{"x.txt", "1"}, {"x (1).txt", "2"}},
         {"x.txt>x.txt", "x.txt>x (1).txt"},
         nullptr},
        {__LINE__,
         "a file field left empty among files",
         Form({FileField("", ""), FileField("y", "1")}),
         0,
         {{"y", "1"}},
         {"y>y"},
         nullptr},
        {__LINE__, "no file chosen", Upload("", ""), 0, {}, {}, "400 Bad Request"},
        {__LINE__, "name is a folder reference", Upload("..", "x"), 0, {}, {}, "400 Bad Request"},
        {__LINE__, "name made only of dots", Upload("...", "x"), 0, {}, {}, "400 Bad Request"},
        {__LINE__, "control character in the name", Upload("a\x01.txt", "x"), 0, {}, {}, "400 Bad Request"},
        {__LINE__, "name too long", Upload(std::string(256, 'n'), "x"), 0, {}, {}, "400 Bad Request"},
        {__LINE__,
         "the second name refused",
         Form({FileField("a.txt", "1"), FileField("..", "2")}),
         0,
         {},
         {},
         "400 Bad Request"},
        {__LINE__,
         "no filename",
         FilePart("Content-Disposition: form-data; name=\"attfile\"", "x"),
         0,
         {},
         {},
         "400 Bad Request"},
        {__LINE__,
         "filename without quotes",
         FilePart("Content-Disposition: form-data; name=\"attfile\"; filename=photo.jpg", "x"),
         0,
         {},
         {},
         "400 Bad Request"},
        {__LINE__,
         "header line beyond its limit",
         FilePart("Content-Disposition: form-data; name=\"attfile\"; filename=\"" + std::string(3000, 'n') + "\"", "x"),
         0,
         {},
         {},
         "400 Bad Request"},
        {__LINE__, "announced longer than sent", Upload("photo.jpg", photo), 1, {}, {}, "400 Bad Request"},
        {__LINE__, "body cut short", Upload("photo.jpg", photo).substr(0, 50'000), 50'000, {}, {}, "400 Bad Request"},
        {__LINE__, "three files, cut short in the third", cutInTheThird, 1000, {}, {}, "400 Bad Request"},
        {__LINE__, "three files, the form never closed", cutInTheThird, 0, {}, {}, "400 Bad Request"},
        {__LINE__, "not multipart at all", "hello", 0, {}, {}, "400 Bad Request"},
        {__LINE__, "nothing", "", 0, {}, {}, "400 Bad Request"},
    };
    // A fresh Site per row, so what one row stored or left cannot be counted in the next.
    for (const Case& c : cases) {
        Site site;
        // For the body cut short, 50,000 bytes are sent and 50,000 + 50,000 = 100,000 announced,
        // so the receiver runs out of input before the form ends.
        Site::Run run = site.Receive(c.body, size_t(long(c.body.size()) + c.lengthDelta));
        // A null status means a stored body, answered 200 OK.
        const std::string status = c.status ? c.status : "200 OK";
        // The Status line must be the very first output, with the charset-bearing Content-Type
        // right after it.
        EXPECT_TRUE(run.output.starts_with("Status: " + status + "\r\nContent-Type: text/html; charset=utf-8\r\n"))
            << c.line << ": " << c.what << "\n"
            << run.output;
        // Every answer, success or refusal, links back to the site root.
        EXPECT_NE(run.output.find("<a href=\"/\">"), std::string::npos) << c.line << ": " << c.what;
        EXPECT_EQ(ListedNames(run.output), c.listed) << c.line << ": " << c.what;
        // Refusals are answers, not failures: the exit status is 0 in each row.
        EXPECT_EQ(run.exitStatus, 0) << c.line << ": " << c.what;
        // Hidden names too: no temporary file stays.
        EXPECT_EQ(Contents(site.incoming()), c.stored) << c.line << ": " << c.what;
        EXPECT_TRUE(Contents(site.temporary()).empty()) << c.line << ": a temporary file left by " << c.what;
        // The root must hold exactly Scripts, Incoming and tmp, so nothing was written beside
        // them.
        EXPECT_EQ(Contents(site.root()).size(), 3u) << c.line << ": nothing beside Incoming for " << c.what;
    }
}

TEST(Upcatch, OnePostTakesAtMost256Files)
{
    // 256 is the last count taken. At 257 the whole post is refused, and none of its files is
    // stored or listed.
    for (size_t count : {size_t(256), size_t(257)}) {
        Site site;
        std::vector<std::string> parts;
        for (size_t i = 0; i < count; ++i)
            parts.push_back(FileField("f" + std::to_string(i), std::to_string(i)));
        const std::string body = Form(parts);
        Site::Run run = site.Receive(body, body.size());
        const bool taken = count <= 256;
        EXPECT_TRUE(run.output.starts_with(taken ? "Status: 200 OK\r\n" : "Status: 400 Bad Request\r\n"))
            << count << "\n"
            << run.output.substr(0, 300);
        EXPECT_EQ(ListedNames(run.output).size(), taken ? count : 0u) << count;
        EXPECT_EQ(Contents(site.incoming()).size(), taken ? count : 0u) << count;
    }
}

TEST(Upcatch, WithoutALengthTheFormIsReadUntilItCloses)
{
    // Two full parts. The second body lacks its last 10 bytes, which fall inside the closing
    // delimiter line.
    const std::string whole = Form({FileField("a.txt", "one"), FileField("b.txt", "two")});
    for (const std::string& body : {whole, whole.substr(0, whole.size() - 10)}) {
        Site site;
        // With CONTENT_LENGTH 0 the receiver reads to the end of its input, and only a form whose
        // closing delimiter arrived is stored.
        Site::Run run = site.Receive(body, 0);
        const bool closed = body == whole;
        EXPECT_TRUE(run.output.starts_with(closed ? "Status: 200 OK\r\n" : "Status: 400 Bad Request\r\n"))
            << run.output;
        EXPECT_EQ(Contents(site.incoming()).size(), closed ? 2u : 0u);
    }
}

TEST(Upcatch, StoppedByTheServerMidwayItStoresNothing)
{
    Site site;
    const std::string body = Form({FileField("a.txt", "one"), FileField("b.bin", RandomBytes(300'000, 7))});
    // All but the last 1,000 bytes are sent while the full size is announced, so the receiver is
    // mid-file when SIGTERM comes. It must still answer 400, exit 0 and store neither file.
    Site::Run run = site.Receive(body.substr(0, body.size() - 1000), body.size(), Site::Ending::Terminate);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_TRUE(run.output.starts_with("Status: 400 Bad Request\r\n")) << run.output;
    EXPECT_TRUE(Contents(site.incoming()).empty());
}

TEST(Upcatch, TakenNamesAreNumberedAndConcurrentUploadsNeverShareOne)
{
    Site site;
    fs::create_directory(site.incoming() / "photo.jpg");  // a folder takes the name too
    // Two 3,000,000-byte bodies run at once, each in its own receiver with its own pipes. The
    // folder already takes photo.jpg, so both need numbered names, and the check accepts either
    // order.
    const std::string a = RandomBytes(3'000'000, 2);
    const std::string b = RandomBytes(3'000'000, 3);
    std::thread first([&] { site.Receive(Upload("photo.jpg", a), Upload("photo.jpg", a).size()); });
    std::thread second([&] { site.Receive(Upload("photo.jpg", b), Upload("photo.jpg", b).size()); });
    first.join();
    second.join();
    // A name without an extension gets its number at the end, and a dot file's whole name counts
    // as its stem, giving .profile (1).
    site.Receive(Upload("README", "r"), Upload("README", "r").size());
    site.Receive(Upload("README", "s"), Upload("README", "s").size());
    site.Receive(Upload(".profile", "p"), Upload(".profile", "p").size());
    Site::Run last = site.Receive(Upload(".profile", "q"), Upload(".profile", "q").size());

    std::map<std::string, std::string> contents = Contents(site.incoming());
    // The folder, two photos, two READMEs and two dot files make 7.
    ASSERT_EQ(contents.size(), 7u);
    EXPECT_EQ(contents["photo.jpg"], "<dir>");
    EXPECT_TRUE((contents["photo (1).jpg"] == a && contents["photo (2).jpg"] == b) ||
                (contents["photo (1).jpg"] == b && contents["photo (2).jpg"] == a));
    EXPECT_EQ(contents["README"], "r");
    EXPECT_EQ(contents["README (1)"], "s");
    EXPECT_EQ(contents[".profile"], "p");
    EXPECT_EQ(contents[".profile (1)"], "q");
    // The answer lists the sent name beside the numbered one it was stored under.
    EXPECT_EQ(ListedNames(last.output), std::vector<std::string>{".profile>.profile (1)"});
}

TEST(Upcatch, MissingIncomingFolderStoresNothingAndSaysSo)
{
    Site site;
    // fs::remove succeeds here because the new Incoming is empty.
    fs::remove(site.incoming());
    Site::Run run = site.Receive(Upload("photo.jpg", "x"), Upload("photo.jpg", "x").size());
    // The receiver answers 500 naming the Incoming folder, and it neither creates the folder nor
    // leaves a temporary file.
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
    // Only curl's standard output is captured; its error output goes wherever the test's goes.
    // execvp finds curl on PATH, and the output is read to end of file before the child is reaped.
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

TEST_F(UpcatchServed, CurlPostsTheSamePhotoThreeTimesAndIsToldTheNames)
{
    const std::string photo = RandomBytes(300'000, 4);
    fs::path source = fs::path(profile.home()) / "photo.jpg";
    {
        // The stream closes at the end of the block, so the file is complete before curl reads it.
        std::ofstream(source, std::ios::binary) << photo;
    }
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    // The same name sent three times must be stored as photo.jpg, photo (1).jpg and photo (2).jpg,
    // in that order, and each answer tells the name it got.
    for (const char* stored : {"photo.jpg", "photo (1).jpg", "photo (2).jpg"}) {
        Response response = ParseResponse(
            Curl({"-s", "-i", "-F", "attfile=@" + source.string(), "-F", "Attach.x=Post File", url}));
        EXPECT_EQ(response.status, 200) << response.raw;
        // The answer is a page of its own, not a redirect.
        EXPECT_FALSE(response.HasHeader("Location"));
        EXPECT_EQ(ListedNames(response.body), std::vector<std::string>{"photo.jpg>" + std::string(stored)});
    }
    EXPECT_EQ(Contents(incoming()), (std::map<std::string, std::string>{
                                        {"photo.jpg", photo}, {"photo (1).jpg", photo}, {"photo (2).jpg", photo}}));
}

TEST_F(UpcatchServed, ThreeFilesInOnePostAndANameTakenAlready)
{
    const fs::path home = profile.home();
    const std::map<std::string, std::string> sent = {
        {"notes.txt", "new notes"}, {"photo.jpg", RandomBytes(500'000, 8)}, {"a <b> & c.txt", "odd"}};
    for (const auto& [name, content] : sent)
        std::ofstream(home / name, std::ios::binary) << content;
    // An owner's notes.txt already in Incoming must survive unchanged, and the new one becomes
    // notes (1).txt.
    profile.WriteFile("www/Incoming/notes.txt", "the owner's notes");
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    Response response = ParseResponse(
        Curl({"-s", "-i", "-F", "attfile=@" + (home / "notes.txt").string(), "-F",
              "attfile=@" + (home / "photo.jpg").string(), "-F",
              "attfile=@\"" + (home / "a <b> & c.txt").string() + "\"", "-F", "Attach.x=Post File", url}));
    EXPECT_EQ(response.status, 200) << response.raw;
    EXPECT_EQ(response.Header("Content-Type"), "text/html; charset=utf-8");
    // The heading counts the stored files, and the list escapes the markup characters of the third
    // name.
    EXPECT_NE(response.body.find("<h1>3 files stored</h1>"), std::string::npos) << response.body;
    EXPECT_EQ(ListedNames(response.body),
              (std::vector<std::string>{"notes.txt>notes (1).txt", "photo.jpg>photo.jpg",
                                        "a &lt;b&gt; &amp; c.txt>a &lt;b&gt; &amp; c.txt"}));
    EXPECT_EQ(Contents(incoming()), (std::map<std::string, std::string>{{"notes.txt", "the owner's notes"},
                                                                        {"notes (1).txt", "new notes"},
                                                                        {"photo.jpg", sent.at("photo.jpg")},
                                                                        {"a <b> & c.txt", "odd"}}));
}

TEST_F(UpcatchServed, ABrokenFormLeavesNothing)
{
    Server server(profile);
    std::string form = Form(
        {FileField("a.txt", "one"), FileField("b.bin", RandomBytes(100'000, 9)), FileField("c.txt", "three")});
    std::string broken = form.substr(0, form.rfind("three") + 2);  // the third file never ends
    // Content-Length matches the cut body, so every announced byte arrives, yet the third file's
    // data never meets a delimiter. The longer timeout leaves the exchange time for the 400
    // answer.
    ExchangeOptions patient;
    patient.timeout = 20s;
    Response response = Exchange(server.port(),
                                 "POST /scripts/upcatch.exe? HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                                 "boundary=" +
                                     std::string(kBoundary) + "\r\nContent-Length: " + std::to_string(broken.size()) +
                                     "\r\n\r\n" + broken,
                                 patient);
    EXPECT_EQ(response.status, 400) << response.raw;
    EXPECT_NE(response.body.find("Nothing was stored"), std::string::npos) << response.body;
    EXPECT_TRUE(Contents(incoming()).empty());  // hidden names too
}

// 200 MiB sent and checked a MiB at a time, never held whole.
TEST_F(UpcatchServed, LargeFileIsStoredWhole)
{
    // MaxPostSize goes up to 256, above the 200 MiB body. A setting of 1 is told as 1.0 MiB in
    // TooBigUploadSaysTheLimitInMib.
    constexpr size_t kMib = 1 << 20;
    constexpr size_t kMibs = 200;
    profile.SetDword("MaxPostSize", 256);
    const std::string pattern = RandomBytes(kMib, 10);
    // Each MiB is the pattern with its own index written over its first sizeof index bytes, so a
    // dropped, repeated or reordered MiB no longer equals block(i).
    auto block = [&](size_t index) {
        std::string bytes = pattern;
        bytes.replace(0, sizeof index, reinterpret_cast<const char*>(&index), sizeof index);
        return bytes;
    };
    // The file part's header is written by hand, without its data, so the data can follow one MiB
    // per Send.
    const std::string head = "--" + std::string(kBoundary) +
                             "\r\nContent-Disposition: form-data; name=\"attfile\"; filename=\"big.bin\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";
    // The CRLF ends the file data, and Form({}) adds the submit field and the closing delimiter.
    const std::string tail = "\r\n" + Form({});
    Server server(profile);
    Connection client(server.port());
    // Content-Length is counted rather than built: the head, 200 × 1,048,576 = 209,715,200 data
    // bytes, and the tail.
    const size_t length = head.size() + kMibs * kMib + tail.size();
    client.Send("POST /scripts/upcatch.exe? HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=" +
                std::string(kBoundary) + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + head);
    for (size_t i = 0; i < kMibs; ++i)
        client.Send(block(i));
    client.Send(tail);
    // Allows up to 120 s for the upload to finish and the answer to come back.
    Response response = ParseResponse(client.ReadAll(120s));
    EXPECT_EQ(response.status, 200) << response.raw;
    EXPECT_EQ(ListedNames(response.body), std::vector<std::string>{"big.bin>big.bin"});

    // The size is asserted first, so the comparison below reads exactly kMibs blocks.
    ASSERT_EQ(fs::file_size(incoming() / "big.bin"), kMibs * kMib);
    std::ifstream stored(incoming() / "big.bin", std::ios::binary);
    std::string read(kMib, '\0');
    size_t differing = 0;
    for (size_t i = 0; i < kMibs; ++i)
        differing += !stored.read(read.data(), kMib) || read != block(i);
    EXPECT_EQ(differing, 0u) << "MiBs stored otherwise than sent";
    EXPECT_EQ(Contents(incoming()).size(), 1u);
}

TEST_F(UpcatchServed, UploadAbandonedMidBodyStoresNothing)
{
    Server server(profile);
    std::string body = Upload("photo.jpg", RandomBytes(200'000, 5));
    {
        Connection client(server.port());
        // Half the body is sent, then the connection drops when client leaves the block after 200
        // ms. The further 300 ms gives the server time to act before Incoming is checked.
        client.Send("POST /scripts/upcatch.exe HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n" + body.substr(0, body.size() / 2));
        std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(Contents(incoming()).empty());
}

TEST_F(UpcatchServed, CurlNamesArriveByteExactAndFailuresSayWhy)
{
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    struct Case {
        int line;
        std::string name;  // of the file curl posts
        int status;
    } cases[] = {
        {__LINE__, "notes; draft.txt", 200},
        {__LINE__, "caf\xC3\xA9.txt", 200},
        {__LINE__, "Gr\xC3\xBC\xC3\x9F\x65 \xE6\x97\xA5\xE6\x9C\xAC.txt", 200},
    };
    std::map<std::string, std::string> expected;
    for (const Case& c : cases) {
        // Each file's content is its own name, and expected maps each name to itself.
        fs::path source = fs::path(profile.home()) / c.name;
        {
            std::ofstream(source, std::ios::binary) << c.name;
        }
        Response response = ParseResponse(
            Curl({"-s", "-i", "-F", "attfile=@\"" + source.string() + "\"", "-F", "Attach.x=Post File", url}));
        EXPECT_EQ(response.status, c.status) << c.line << "\n" << response.raw;
        expected[c.name] = c.name;
    }
    EXPECT_EQ(Contents(incoming()), expected);

    // No file chosen: an error page.
    std::string empty = Upload("", "");
    // An empty filename with no data, posted raw, is refused with 400 and a page saying no file
    // was sent, not a redirect.
    Response none = Exchange(server.port(),
                             "POST /scripts/upcatch.exe? HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; "
                             "boundary=" +
                                 std::string(kBoundary) + "\r\nContent-Length: " + std::to_string(empty.size()) +
                                 "\r\n\r\n" + empty);
    EXPECT_EQ(none.status, 400) << none.raw;
    EXPECT_FALSE(none.HasHeader("Location"));
    EXPECT_EQ(none.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(none.body.find("No file was sent"), std::string::npos) << none.body;

    // With Incoming gone, the served receiver answers 500 and names the folder.
    fs::remove_all(incoming());
    Response nowhere = ParseResponse(
        Curl({"-s", "-i", "-F", "attfile=@" + (fs::path(profile.home()) / "registry.reg").string(), url}));
    EXPECT_EQ(nowhere.status, 500) << nowhere.raw;
    EXPECT_NE(nowhere.body.find("Incoming folder"), std::string::npos) << nowhere.body;
}

TEST_F(UpcatchServed, TooBigUploadSaysTheLimitInMib)
{
    // A limit of 1 against a 1,200,000-byte file, which is over 1,048,576 bytes: the server
    // answers 413, tells the limit as 1.0 MiB, and Incoming stays empty.
    profile.SetDword("MaxPostSize", 1);
    fs::path source = fs::path(profile.home()) / "big.bin";
    {
        std::ofstream(source, std::ios::binary) << RandomBytes(1'200'000, 6);
    }
    Server server(profile);
    std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/scripts/upcatch.exe?";
    Response response = ParseResponse(Curl({"-s", "-i", "-F", "attfile=@" + source.string(), url}));
    EXPECT_EQ(response.status, 413) << response.raw;
    EXPECT_NE(response.body.find("1.0 MiB"), std::string::npos) << response.body;
    EXPECT_TRUE(Contents(incoming()).empty());
}
