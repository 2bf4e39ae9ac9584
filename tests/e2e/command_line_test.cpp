// Every command-line option, on the real binary.
#include "tests/e2e/harness.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAnnCredentials = "Authorization: Basic YW5uOnMzY3JldA==\r\n";  // ann:s3cret

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Runs the real binary with `arguments`, the profile's home as KX_HOME in place of any inherited
// value, and `input` on stdin, and returns the run's exit status and output.
ProgramRun RunWith(const Profile& profile, std::vector<std::string> arguments, std::string_view input = {})
{
    arguments.insert(arguments.begin(), KX_WEBSERVER_BINARY);
    return RunProgram(arguments, EnvironmentWithout({"KX_HOME"}, {"KX_HOME=" + profile.home()}), input);
}

// The status of a GET once the server answers it with something other than
// `whileWaiting` (a running server picks a changed file up within a moment).
int StatusOnceChanged(uint16_t port, const std::string& request, int whileWaiting, const std::string& from = {})
{
    ExchangeOptions options;
    options.sourceAddress = from;
    int status = whileWaiting;
    // At most 60 tries 50 ms apart, about three seconds. If the status never changes,
    // `whileWaiting` is returned and the caller's expectation fails.
    for (int i = 0; i < 60 && status == whileWaiting; ++i) {
        status = Exchange(port, request, options).status;
        if (status == whileWaiting)
            std::this_thread::sleep_for(50ms);
    }
    return status;
}

}  // namespace

TEST(CommandLineE2e, HelpVersionAndUnknownOptions)
{
    Profile profile;
    // Help must list each option, --version must print exactly its one line, and an unknown option
    // must exit with 2, putting the usage on stderr and nothing on stdout.
    ProgramRun help = RunWith(profile, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* option : {"--headless", "--port", "--bind", "--root", "--camera", "--add-user", "--days",
                               "--remove-user", "--block", "--unblock", "--version", "--help"})
        EXPECT_TRUE(Contains(help.out, option)) << option;

    ProgramRun version = RunWith(profile, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_EQ(version.out, "Kx_WebServer 1.3.2.0\n");
    ProgramRun unknown = RunWith(profile, {"--headless", "--frobnicate"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_TRUE(Contains(unknown.err, "unknown option --frobnicate")) << unknown.err;
    EXPECT_TRUE(Contains(unknown.err, "Usage: Kx_WebServer")) << unknown.err;
    EXPECT_EQ(unknown.out, "");
    // None of them touched the profile.
    std::vector<std::string> left;
    // The profile starts with only its www folder. Any settings, data or log file these runs wrote
    // would show up as another entry.
    for (const auto& entry : fs::directory_iterator(profile.home()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"www"});
}

// Waits for the server to answer on 127.0.0.1:port.
Response GetOnceListening(uint16_t port, const std::string& path)
{
    Response page;
    // Sleeps before each try and only exchanges once a plain connection succeeds. A status of 0
    // means no answer yet, so 100 tries allow about five seconds.
    for (int i = 0; i < 100 && page.status == 0; ++i) {
        std::this_thread::sleep_for(50ms);
        if (Connection(port).connected())
            page = Exchange(port, Get(path));
    }
    return page;
}

TEST(CommandLineE2e, PortBindAndRootServeThisRunOnly)
{
    Profile profile;
    profile.WriteFile("www/index.html", "settings root");
    profile.WriteFile("other/index.html", "command line root");
    // The saved Port and BindingIp differ from what the command line gives. The checks below can
    // then tell which values served, and that the saved ones were kept.
    const uint16_t settingsPort = FreeLoopbackPort();
    profile.SetDword("Port", settingsPort);
    profile.SetString("BindingIp", "127.0.0.2");
    const uint16_t port = FreeLoopbackPort();
    // Taken before the server starts, so anything the run writes into the saved site shows up as a
    // difference.
    const auto savedSite = FolderSnapshot(profile.www());
    Server server(profile, Server::Wait::NoWait, {},
                  {"--port", std::to_string(port), "--bind", "127.0.0.1", "--root", profile.home() + "/other"});
    Response page = GetOnceListening(port, "/index.html");
    EXPECT_EQ(page.status, 200) << server.Stderr();
    EXPECT_EQ(page.body, "command line root");
    EXPECT_TRUE(Contains(server.Stderr(), "Listening at http://127.0.0.1:" + std::to_string(port) + "/"))
        << server.Stderr();
    std::string settings = profile.ReadRegistry();
    char portLine[40];
    // The settings file writes a port as eight hex digits; for example, 8080 becomes
    // "Port"=dword:00001f90.
    std::snprintf(portLine, sizeof portLine, "\"Port\"=dword:%08x", settingsPort);
    EXPECT_TRUE(Contains(settings, portLine)) << settings;
    EXPECT_TRUE(Contains(settings, "\"BindingIp\"=\"127.0.0.2\"")) << settings;
    EXPECT_TRUE(Contains(settings, "\"WorkingFolder\"=\"" + profile.www() + "\"")) << settings;
    // Nothing of this run went into the saved site.
    EXPECT_TRUE(FolderSnapshot(profile.www()) == savedSite);
}

// Every address: the start lines name each one, never 0.0.0.0.
TEST(CommandLineE2e, WildcardBindingPrintsEveryAddress)
{
    Profile profile;
    profile.WriteFile("www/index.html", "home");
    const uint16_t port = FreeLoopbackPort();
    Server server(profile, Server::Wait::NoWait, {}, {"--port", std::to_string(port), "--bind", "0.0.0.0"});
    EXPECT_EQ(GetOnceListening(port, "/index.html").status, 200) << server.Stderr();
    std::string err = server.Stderr();
    EXPECT_TRUE(Contains(err, "Listening at http://127.0.0.1:" + std::to_string(port) + "/")) << err;
    EXPECT_FALSE(Contains(err, "0.0.0.0")) << err;
}

TEST(CommandLineE2e, AccountsChangeWhileTheServerRuns)
{
    Profile profile;
    profile.WriteFile("www/Incoming/private.txt", "for ann");
    Server server(profile);
    const std::string request = Get("/Incoming/private.txt", kAnnCredentials);
    // ann does not exist yet, so the credentials are refused.
    EXPECT_EQ(Exchange(server.port(), request).status, 401);

    // The password is read from stdin. The output echoes the --days value back.
    ProgramRun add = RunWith(profile, {"--add-user", "ann", "--days", "30"}, "s3cret\n");
    EXPECT_EQ(add.exitStatus, 0) << add.err;
    EXPECT_EQ(add.out, "Added user ann, valid for 30 days\n");
    std::string passwords = ReadWholeFile(profile.home() + "/data/WebServer/Passwords.txt");
    EXPECT_TRUE(Contains(passwords, "[ann]")) << passwords;
    EXPECT_FALSE(Contains(passwords, "s3cret")) << "the password is stored as its hash";
    // The running server picks up the changed password file without a restart.
    EXPECT_EQ(StatusOnceChanged(server.port(), request, 401), 200);

    ProgramRun remove = RunWith(profile, {"--remove-user", "ann"});
    EXPECT_EQ(remove.exitStatus, 0) << remove.err;
    EXPECT_EQ(StatusOnceChanged(server.port(), request, 200), 401);
    // Removing an account that is no longer there fails with exit 1.
    EXPECT_EQ(RunWith(profile, {"--remove-user", "ann"}).exitStatus, 1);
    // Empty stdin means no password was given, so adding bob fails with exit 1.
    EXPECT_EQ(RunWith(profile, {"--add-user", "bob"}, "").exitStatus, 1);  // no password given
}

TEST(CommandLineE2e, BlockingChangesWhileTheServerRuns)
{
    Profile profile;
    profile.WriteFile("www/index.html", "home");
    Server server(profile);
    ProgramRun block = RunWith(profile, {"--block", "127.0.0.2", "3600"});
    EXPECT_EQ(block.exitStatus, 0) << block.err;
    EXPECT_EQ(StatusOnceChanged(server.port(), Get("/index.html"), 200, "127.0.0.2"), 403);
    ExchangeOptions other;
    other.sourceAddress = "127.0.0.3";
    EXPECT_EQ(Exchange(server.port(), Get("/index.html"), other).status, 200);

    ProgramRun unblock = RunWith(profile, {"--unblock", "127.0.0.2"});
    EXPECT_EQ(unblock.exitStatus, 0) << unblock.err;
    EXPECT_EQ(StatusOnceChanged(server.port(), Get("/index.html"), 403, "127.0.0.2"), 200);
    // Unblocking an address that is not blocked fails with exit 1.
    EXPECT_EQ(RunWith(profile, {"--unblock", "127.0.0.2"}).exitStatus, 1);

    // A prefix, and an IPv6 address written as it is compared.
    EXPECT_EQ(RunWith(profile, {"--block", "127.0.0.4/31"}).exitStatus, 0);
    EXPECT_EQ(StatusOnceChanged(server.port(), Get("/index.html"), 200, "127.0.0.5"), 403);
    ProgramRun ipv6 = RunWith(profile, {"--block", "2001:db8::5", "60"});
    EXPECT_EQ(ipv6.exitStatus, 0) << ipv6.err;
    EXPECT_EQ(ipv6.out, "Blocked 2001:db8::5 for 60 seconds\n");
}

TEST(CommandLineE2e, BlockKeepsLinesItCannotReadAndStoresTheAddressInItsNormalForm)
{
    Profile profile;
    const std::string path = "data/WebServer/Blocked Addresses.txt";
    // A line the block command cannot parse. It must stay byte for byte at the head of the file
    // through both edits.
    const std::string handEdited = "10.0. 0.4 typo 0 100\r\n";
    profile.WriteFile(path, handEdited);

    // The address is given in upper case with a zero group. The output and the stored entry both
    // use the lower-case, shortest form.
    ProgramRun block = RunWith(profile, {"--block", "2001:DB8:0::5", "60"});
    EXPECT_EQ(block.exitStatus, 0) << block.err;
    EXPECT_EQ(block.out, "Blocked 2001:db8::5 for 60 seconds\n");
    std::string blocked = ReadWholeFile(profile.home() + "/" + path);
    EXPECT_TRUE(blocked.starts_with(handEdited)) << blocked;
    // Each stored entry is the address followed by a tab.
    EXPECT_TRUE(Contains(blocked, "2001:db8::5\t")) << blocked;

    // A different spelling of the same address still finds the stored entry. Removing it leaves
    // only the hand-edited line.
    ProgramRun unblock = RunWith(profile, {"--unblock", "2001:db8:0:0::5"});
    EXPECT_EQ(unblock.exitStatus, 0) << unblock.err;
    EXPECT_EQ(ReadWholeFile(profile.home() + "/" + path), handEdited);
}

TEST(CommandLineE2e, NamesAndAddressesTheFilesCannotHoldAreRefused)
{
    Profile profile;
    struct Case {
        std::vector<std::string> arguments;
        const char* told;
    } const cases[] = {
        {{"--add-user", "[ann]"}, "square brackets"},
        {{"--add-user", "a]b"}, "square brackets"},
        {{"--add-user", ";ann"}, "semicolon"},
        {{"--add-user", "two\nlines"}, "line break"},
        {{"--add-user", " ann"}, "blank"},
        {{"--add-user", "ann:1"}, "colon"},
        {{"--add-user", "tab\there"}, "control characters"},
        {{"--add-user", std::string(64, 'n')}, "63 characters"},  // cut, it would be another account's
        {{"--block", "127.0.0.l"}, "or a prefix"},
        {{"--block", "127.000.0.1"}, "or a prefix"},
        {{"--block", "localhost", "3600"}, "or a prefix"},
        {{"--block", "2001:db8::/129"}, "or a prefix"},
    };
    // Every case must fail with exit 1 and an error naming the rule; c.arguments[1] identifies the
    // failing case. The same "s3cret\n" is on stdin each time, so a name is refused on its own
    // account and not for lack of a password.
    for (const Case& c : cases) {
        ProgramRun run = RunWith(profile, c.arguments, "s3cret\n");
        EXPECT_EQ(run.exitStatus, 1) << c.arguments[1];
        EXPECT_TRUE(Contains(run.err, c.told)) << run.err;
    }
    // Passwords a login could never give.
    for (std::string password : {std::string("s3\rcret\n"), std::string("s3\0cret\n", 8)}) {
        ProgramRun run = RunWith(profile, {"--add-user", "ann"}, password);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_TRUE(Contains(run.err, "cannot contain a NUL or carriage return")) << run.err;
    }
    // None of the refused commands created either data file.
    EXPECT_FALSE(fs::exists(profile.home() + "/data/WebServer/Passwords.txt"));
    EXPECT_FALSE(fs::exists(profile.home() + "/data/WebServer/Blocked Addresses.txt"));
}

// Each command reads, changes and replaces a data file under the file's
// lock, as the server does when a login moves an account's last access.
TEST(CommandLineE2e, ParallelEditsBesideALoggingInServerLoseNothing)
{
    Profile profile;
    profile.WriteFile("www/Incoming/private.txt", "for ann");
    // ann exists before the server starts, so the client thread's logins succeed from the first
    // one. The server therefore keeps rewriting the password file while the commands run.
    ASSERT_EQ(RunWith(profile, {"--add-user", "ann"}, "s3cret\n").exitStatus, 0);
    Server server(profile);
    std::atomic<bool> editing = true;
    std::atomic<int> logins = 0;
    std::thread client([&] {
        // Adds 1 for each login answered with 200.
        while (editing)
            logins += Exchange(server.port(), Get("/Incoming/private.txt", kAnnCredentials)).status == 200;
    });
    constexpr int kEach = 30;
    std::vector<std::future<ProgramRun>> runs;
    const std::vector<std::string> environment = EnvironmentWithout({"KX_HOME"}, {"KX_HOME=" + profile.home()});
    // 30 new users and 30 blocked addresses make 60 processes started at once, each allowed up to
    // 120 seconds. stdin carries the password that --add-user reads.
    for (int i = 0; i < kEach; ++i) {
        for (std::vector<std::string> arguments : {std::vector<std::string>{"--add-user", "user" + std::to_string(i)},
                                                   {"--block", "10.0.0." + std::to_string(i)}}) {
            arguments.insert(arguments.begin(), KX_WEBSERVER_BINARY);
            // `arguments` is captured by copy because the loop variable ends before the thread
            // uses it.
            runs.push_back(std::async(std::launch::async, [arguments, &environment] {
                return RunProgram(arguments, environment, "pw\n", 120s);
            }));
        }
    }
    for (auto& run : runs) {
        ProgramRun done = run.get();
        EXPECT_EQ(done.exitStatus, 0) << done.err;
    }
    editing = false;
    client.join();
    EXPECT_GT(logins, 0);

    const std::string passwords = ReadWholeFile(profile.home() + "/data/WebServer/Passwords.txt");
    const std::string blocked = ReadWholeFile(profile.home() + "/data/WebServer/Blocked Addresses.txt");
    EXPECT_TRUE(Contains(passwords, "[ann]"));
    // Every one of the 60 edits must be in its file. An edit lost in a read-change-replace race
    // would leave its user or address missing.
    for (int i = 0; i < kEach; ++i) {
        EXPECT_TRUE(Contains(passwords, "[user" + std::to_string(i) + "]\r\n")) << i;
        EXPECT_TRUE(Contains(blocked, "10.0.0." + std::to_string(i) + "\t")) << i;
    }
    // ann's own entry also survived the parallel edits.
    EXPECT_EQ(Exchange(server.port(), Get("/Incoming/private.txt", kAnnCredentials)).status, 200);
}

// The driver serves this run, publishing into this run's root; it is never
// stored, nor is a driver that cannot be opened.
TEST(CommandLineE2e, CameraServesThisRunOnly)
{
    // Stays set until the test ends, so it applies to both servers below.
    testing_support::ScopedEnv camera("KX_VIRTUAL_CAMERA", "1");
    Profile profile;
    // Creates the Webcam folder inside the root given with --root.
    profile.WriteFile("other/Webcam/.keep", "");
    const std::string other = profile.home() + "/other";
    const auto savedSite = FolderSnapshot(profile.www());
    {
        Server server(profile, Server::Wait::UntilListening, {}, {"--root", other, "--camera", "0"});
        bool published = false;
        // Up to 400 checks 50 ms apart, about 20 seconds, for both pictures to appear.
        for (int i = 0; i < 400 && !published; ++i) {
            published = fs::exists(other + "/Webcam/0.jpg") && fs::exists(other + "/Webcam/cap.bmp");
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(published) << server.Stderr();
        EXPECT_EQ(Exchange(server.port(), Get("/Webcam/0.jpg")).status, 200);
    }
    // The server above has stopped by here. Neither its root nor its camera number reached the
    // saved site or the settings.
    EXPECT_TRUE(FolderSnapshot(profile.www()) == savedSite);
    EXPECT_FALSE(Contains(profile.ReadRegistry(), "CaptureDevice\"=")) << profile.ReadRegistry();

    // A camera number whose driver cannot be opened. The server still starts and reports the
    // error, and again nothing is stored.
    Server server(profile, Server::Wait::UntilListening, {}, {"--camera", "2"});
    EXPECT_TRUE(testing_support::WaitFor([&] { return Contains(server.Stderr(), "Error opening camera driver"); }))
        << server.Stderr();
    EXPECT_FALSE(Contains(profile.ReadRegistry(), "CaptureDevice\"=")) << profile.ReadRegistry();
}
