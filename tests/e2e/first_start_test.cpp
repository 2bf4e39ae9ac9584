// A first start off the prepared path: a normal user with no settings file
// and no folders, and a settings file written by hand with mistakes in it.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

using namespace e2e;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The uid and gid the tests run the server as; both chown and setpriv need root to use them.
constexpr uid_t kNobody = 65534;

// A home folder of its own for the user "nobody", removed afterwards.
class UserHome {
public:
    UserHome()
    {
        // mkdtemp replaces the X's with a unique name and creates the folder, which Own then gives
        // to the user.
        char pattern[] = "/tmp/kx_home_XXXXXX";
        path = ::mkdtemp(pattern);
        Own(path);
    }
    // Removes the home and everything in it when the test ends.
    ~UserHome() { fs::remove_all(path); }

    // Writes a file (folders made as needed), all of it owned by the user.
    void Write(const std::string& relative, std::string_view content) const
    {
        fs::path full = fs::path(path) / relative;
        fs::create_directories(full.parent_path());
        {
            std::ofstream(full, std::ios::binary) << content;
        }
        // Walks from the file up to the home, not including it, since the constructor already gave
        // the home to the user.
        for (fs::path at = full; at != fs::path(path); at = at.parent_path())
            Own(at);
    }
    std::string Settings() const { return path + "/.config/MorvaneUtilities/registry.reg"; }

    // Runs the server headless as "nobody", with this home and no profile
    // variables, for `runFor`.
    ProgramRun RunServer(std::chrono::milliseconds runFor) const
    {
        // The profile and XDG variables are dropped, so the server finds its settings, data and
        // logs from HOME alone, which points at this folder.
        std::vector<std::string> environment = EnvironmentWithout(
            {"KX_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}, {"HOME=" + path});
        // setpriv switches to the user's uid and gid and drops supplementary groups before running
        // the binary. `runFor` bounds the run.
        return RunProgram({"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                           "--clear-groups", "--", KX_WEBSERVER_BINARY, "--headless"},
                          environment, {}, runFor);
    }

    std::string path;

private:
    static void Own(const fs::path& at) { EXPECT_EQ(::chown(at.c_str(), kNobody, kNobody), 0) << at; }
};

bool SomethingListensOn(uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool UnprivilegedMayUse80()
{
    // Reads the lowest port an unprivileged user may bind: "1024" gives false and "0" gives true.
    // An empty read also gives false.
    std::string start = ReadWholeFile("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    return !start.empty() && std::stoi(start) <= 80;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return st.st_mode & 07777;
}

bool Contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// The server headless on the profile, with `arguments`, until it ends (or
// for ten seconds).
ProgramRun RunServer(const Profile& profile, std::vector<std::string> arguments)
{
    // Puts the binary and --headless ahead of the given arguments.
    arguments.insert(arguments.begin(), {KX_WEBSERVER_BINARY, "--headless"});
    return RunProgram(arguments, EnvironmentWithout({"KX_HOME"}, {"KX_HOME=" + profile.home()}));
}

}  // namespace

TEST(FirstStart, NormalUserWithNothingPreparedGetsAPortItMayOpenAndItsFolders)
{
    // Only root can give the home to nobody and switch to that user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    UserHome home;
    // The port a first start should choose for this user: 80 where any user may bind it, otherwise
    // 8080.
    const uint16_t port = UnprivilegedMayUse80() ? 80 : 8080;
    // Checked before the run, so a port already held by another program can be told apart from one
    // the server failed to open for itself.
    const bool portTaken = SomethingListensOn(port);
    ProgramRun run = home.RunServer(3s);

    std::string settings = ReadWholeFile(home.Settings());
    char portLine[40];
    std::snprintf(portLine, sizeof portLine, "\"Port\"=dword:%08x", port);
    EXPECT_TRUE(Contains(settings, portLine)) << settings;
    const std::string site = "http://127.0.0.1" + (port == 80 ? std::string() : ":" + std::to_string(port)) + "/";
    const std::string data = home.path + "/.local/share/MorvaneUtilities/WebServer";
    const std::string logs = home.path + "/.local/state/MorvaneUtilities/WebServer";
    // The data and log folders, and the folder above each, must be private to the user.
    for (const std::string& folder : {data, data + "/..", logs, logs + "/.."})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    EXPECT_FALSE(Contains(run.err, "EXITING")) << run.err;
    if (portTaken) {
        // Another program holds the port: the first run has failed, says
        // why, and has written no site.
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "Address in use: another program, or another copy of this server")) << run.err;
        EXPECT_FALSE(Contains(run.err, "Home page:")) << run.err;
        EXPECT_FALSE(Contains(settings, "FirstTimeRun")) << settings;
        EXPECT_FALSE(fs::exists(home.path + "/Documents/My WebPages")) << run.err;
        return;
    }
    // The site folder exists only when the start succeeded.
    EXPECT_TRUE(fs::exists(home.path + "/Documents/My WebPages/Share")) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, "Listening at " + site)) << run.err;
    EXPECT_TRUE(Contains(run.err, "Home page: " + site)) << run.err;
    EXPECT_TRUE(Contains(settings, "\"FirstTimeRun\"=dword:00000001")) << settings;
    EXPECT_TRUE(Contains(ReadWholeFile(data + "/Executables.txt"), "true upcatch.exe")) << run.err;
    EXPECT_TRUE(fs::exists(home.path + "/Documents/My WebPages/index.html"));
}

TEST(FirstStart, NormalUserOnAPrivilegedPortHasFailedAndIsToldWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    // Where every user may use port 80, there is no refusal to test.
    if (UnprivilegedMayUse80())
        GTEST_SKIP() << "every user may listen on port 80 here";
    UserHome home;
    // 0x50 is 80, below 1024, which this user may not open here, as the skip above makes sure.
    home.Write(".config/MorvaneUtilities/registry.reg",
               "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n\"Port\"=dword:00000050\r\n");
    ProgramRun run = home.RunServer(5s);
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "Can't listen on port 80 and IP 127.0.0.1!")) << run.err;
    EXPECT_TRUE(Contains(run.err,
                         "Permission denied: ports below 1024 need root or the CAP_NET_BIND_SERVICE "
                         "capability"))
        << run.err;
    EXPECT_FALSE(Contains(run.err, "internet")) << run.err;
    EXPECT_FALSE(Contains(run.err, "Home page:")) << run.err;
    EXPECT_FALSE(Contains(ReadWholeFile(home.Settings()), "FirstTimeRun"));
    // The loopback address is still stored even though the start failed.
    EXPECT_TRUE(Contains(ReadWholeFile(home.Settings()), "\"BindingIp\"=\"127.0.0.1\""));
}

TEST(FirstStart, WorkingFolderThatCannotBeMadeNamesTheSettingAndTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    UserHome home;
    // A port of its own: the first-start test beside it may hold 8080.
    char portLine[40];
    // The Port line of the hand-written settings. The buffer holds the 23 characters it needs.
    std::snprintf(portLine, sizeof portLine, "\"Port\"=dword:%08x\r\n", FreeLoopbackPort());
    home.Write(".config/MorvaneUtilities/registry.reg",
               std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                           "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\r\n") +
                   portLine + "\"WorkingFolder\"=\"/proc/forbidden/site\"\r\n");
    ProgramRun run = home.RunServer(5s);
    // Exit 2 here, whereas a busy or refused port gives 1.
    EXPECT_EQ(run.exitStatus, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "Create Directory failed")) << run.err;
    EXPECT_TRUE(Contains(run.err, "\"WorkingFolder\"=\"/proc/forbidden/site\" in " + home.Settings())) << run.err;
}

// One server per profile: the second is told which one runs (its process
// and address) and starts nothing, whatever port it is given; a server that
// crashed leaves nothing in the way.
TEST(FirstStart, SecondServerOnTheSameProfileIsRefusedNamingTheRunningOne)
{
    Profile profile;
    {
        Server first(profile);
        // The port answers a moment before the lock names it.
        ASSERT_TRUE(testing_support::WaitFor([&] { return Contains(first.Stderr(), "Listening at"); }));
        // A different free port, so the refusal comes from the profile and not from a clash over
        // the address.
        ProgramRun second = RunServer(profile, {"--port", std::to_string(FreeLoopbackPort())});
        EXPECT_EQ(second.exitStatus, 1) << second.err;
        EXPECT_TRUE(Contains(second.err, "A server already runs on this profile (" + profile.RegistryPath() +
                                             "): process " + std::to_string(first.pid()) +
                                             ", listening at http://"
                                             "127.0.0.1:" +
                                             std::to_string(first.port()) + "/."))
            << second.err;
        EXPECT_FALSE(Contains(second.err, "Listening at")) << second.err;
        // The refused start did not disturb the first server, which still answers.
        EXPECT_TRUE(first.running());
        EXPECT_EQ(Exchange(first.port(), Get("/")).status, 404);
        ::kill(first.pid(), SIGKILL);
        // SIGKILL gives the server no chance to clean up; this waits until it has gone.
        first.WaitForExit(10s);
    }
    // A new server on the same profile still starts, whatever the killed one left behind.
    Server after(profile);
    EXPECT_EQ(Exchange(after.port(), Get("/")).status, 404) << after.Stderr();
}

// A start that fails writes nothing into the site folder (the saved one, or
// the one it was given), records nothing of a first run, and stores no
// address in place of the one it could not use.
TEST(FirstStart, FailedStartsWriteNothingInTheSiteOrTheSettings)
{
    Profile profile;
    profile.WriteFile("www/Images/NoWebcam.jpg", "placeholder");
    {
        // Started and stopped once, so the site holds what a normal start writes. The snapshots
        // below compare against that.
        Server prepared(profile);
    }  // a normal start writes its scripts and pictures
    const std::string saved = profile.ReadRegistry();
    // Holds a port for the rest of the test, so the server cannot listen on it.
    PortBlocker blocker;
    char blockedPort[20];
    // The blocked port in the settings file's dword form, for the Port case.
    std::snprintf(blockedPort, sizeof blockedPort, "dword:%08x", blocker.port());
    struct Case {
        int line;
        std::string settingName;  // changed in the settings file for the run
        std::string settingData;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string told;
    } const cases[] = {
        {__LINE__, "Port", blockedPort, {}, 1, "Address in use: another program, or another copy of this server"},
        {__LINE__,
         "BindingIp",
         "\"192.0.2.50\"",
         {},
         1,
         "Address not available: 192.0.2.50 is not an address of this machine. Set \"BindingIp\" in " +
             profile.RegistryPath()},
        {__LINE__,
         "",
         "",
         {"--bind", "10.99.99.99"},
         1,
         "Address not available: 10.99.99.99 is not an address of this machine. Give --bind one of its addresses"},
        {__LINE__,
         "",
         "",
         {"--root", profile.home() + "/nowhere"},
         2,
         "--root " + profile.home() + "/nowhere is not a folder: it does not exist."},
        {__LINE__, "", "", {"--root", profile.home() + "/registry.reg"}, 2, "is not a folder: it is a file."},
    };
    for (const Case& c : cases) {
        std::string settings = saved;
        // Cases with a setting rewrite only that line of the saved file; the other cases run on
        // the saved file as it is.
        if (!c.settingName.empty()) {
            const std::string name = "\"" + c.settingName + "\"=";
            size_t at = settings.find(name);
            ASSERT_NE(at, std::string::npos) << c.line;
            // Replaces everything from the name up to the line's carriage return.
            // "Port"=dword:00001f90 becomes "Port"=dword: followed by the blocked port in hex.
            settings.replace(at, settings.find('\r', at) - at, name + c.settingData);
            profile.WriteFile("registry.reg", settings);
        }
        auto site = FolderSnapshot(profile.www());
        ProgramRun run = RunServer(profile, c.arguments);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.line << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, c.told)) << c.line << "\n" << run.err;
        // The title line is printed only once the server listens, so a failed start shows none.
        EXPECT_FALSE(Contains(run.err, "KX-WebServer/1.3.2.0 (http")) << c.line << "\n" << run.err;
        EXPECT_TRUE(FolderSnapshot(profile.www()) == site) << c.line;
        // The settings file is exactly what this case wrote: the failed start added and changed
        // nothing.
        EXPECT_EQ(profile.ReadRegistry(), settings) << c.line;
        EXPECT_FALSE(fs::exists(profile.home() + "/nowhere")) << c.line;
        // Restored so the next case starts from the saved file.
        profile.WriteFile("registry.reg", saved);
    }

    // A first run that cannot listen leaves its folder as it was, and the
    // next start is a first run again.
    Profile fresh;
    // A first run whose port is already taken.
    fresh.SetFirstRun();
    fresh.SetDword("Port", blocker.port());
    Server first(fresh, Server::Wait::NoWait);
    // NoWait because this server never listens. It must exit with 1 within ten seconds.
    EXPECT_EQ(first.WaitForExit(10s), 1) << first.Stderr();
    EXPECT_TRUE(fs::is_empty(fresh.www())) << first.Stderr();
    EXPECT_FALSE(Contains(fresh.ReadRegistry(), "FirstTimeRun"));
}

// The title line says the server runs, once, and only when it does.
TEST(FirstStart, TitleLineIsPrintedOnceWhenTheServerListens)
{
    // Once for a normal start and once for a first run, each on a new profile.
    for (bool firstRun : {false, true}) {
        Profile profile;
        if (firstRun)
            profile.SetFirstRun();
        Server server(profile);
        const std::string title = "KX-WebServer/1.3.2.0 (http://127.0.0.1:" + std::to_string(server.port()) + "/)\n";
        const std::string home = "Home page: http://127.0.0.1:" + std::to_string(server.port()) + "/";
        // A first run prints its home page line later. Waiting for it before Stop makes sure all
        // of that output is captured.
        if (firstRun) {
            EXPECT_TRUE(testing_support::WaitFor([&] { return Contains(server.Stderr(), home); })) << server.Stderr();
        }
        EXPECT_EQ(server.Stop(), 0);
        std::string err = server.Stderr();
        size_t at = err.find(title);
        EXPECT_NE(at, std::string::npos) << err;
        // find and rfind agree only when the title appears exactly once.
        EXPECT_EQ(at, err.rfind(title)) << err;
        // The title must come before the listening line.
        EXPECT_LT(at, err.find("Listening at")) << err;
    }
}

// Each hand-written mistake is told on stderr with the file, its line and
// the value's name; the line stays as it was and the default serves.
TEST(SettingsFile, MistakesAreToldWithTheirLineAndLeftAsTheyStand)
{
    struct Case {
        int line;
        std::string name;
        std::string data;  // after `"name"=`
        std::string told;
    } cases[] = {
        {__LINE__, "MaxPostSize", "\"4\"", "\"MaxPostSize\" should be a number, written dword:XXXXXXXX in hexadecimal"},
        {__LINE__, "MaxPostSize", "4", "\"MaxPostSize\" cannot be read: a number is written dword:XXXXXXXX"},
        {__LINE__, "UserName", "dword:00000001", "\"UserName\" should be a text in double quotes, not a dword"},
        {__LINE__, "UserName", "\"Ann", "\"UserName\" cannot be read: a text is written in double quotes"},
        {__LINE__, "BindingIp", "\"fe80::1\"", "\"BindingIp\" is \"fe80::1\": \"fe80::1\" is a link-local address"},
        {__LINE__, "BindingIp", "\"garbage\"", "\"BindingIp\" is \"garbage\": \"garbage\" is not an IP address"},
        {__LINE__, "BindingIp", "\"127.0.0.1 1.2.3.4.5\"",
         "\"BindingIp\" is \"127.0.0.1 1.2.3.4.5\": \"1.2.3.4.5\" is not an IP address"},
        {__LINE__, "BindingIp", "\"\"", "\"BindingIp\" is \"\": no address is given"},
    };
    for (const Case& c : cases) {
        Profile profile;
        // Writes the value text exactly as given, so each mistake reaches the server.
        profile.SetRaw(c.name, c.data);
        Server server(profile);  // listens: the defaults serve
        const std::string written = "\"" + c.name + "\"=" + c.data;
        std::string settings = profile.ReadRegistry();
        EXPECT_TRUE(Contains(settings, written + "\r\n")) << c.line << "\n" << settings;
        // The name appears once: the server neither rewrote the value nor added a default beside
        // it.
        EXPECT_EQ(settings.find("\"" + c.name + "\"="), settings.rfind("\"" + c.name + "\"=")) << c.line;
        // The line number is where the value stands in the file.
        size_t lineNumber = 1 + std::count(settings.begin(), settings.begin() + settings.find(written), '\n');
        EXPECT_TRUE(
            Contains(server.Stderr(), profile.RegistryPath() + ":" + std::to_string(lineNumber) + ": " + c.told))
            << c.line << "\n"
            << server.Stderr();
        EXPECT_EQ(Exchange(server.port(), Get("/")).status, 404) << c.line;  // answers on 127.0.0.1
    }
}

TEST(SettingsFile, PortsThatCannotBeUsedAreToldAndTheDefaultServes)
{
    // data is the text after "Port"=. dword:19083 is read as hexadecimal 0x19083, which is 102531,
    // above 65535.
    struct Case {
        int line;
        std::string data;
        std::string told;
    } cases[] = {
        {__LINE__, "dword:19083", "\"Port\" is 102531 (dword:00019083, read as hexadecimal), outside 1-65535"},
        {__LINE__, "dword:00000000", "\"Port\" is 0 (dword:00000000, read as hexadecimal), outside 1-65535"},
        {__LINE__, "\"19083\"", "\"Port\" should be a number, written dword:XXXXXXXX in hexadecimal"},
        {__LINE__, "19083", "\"Port\" cannot be read"},
    };
    // The port used instead: 80 for root or where any user may bind it, otherwise 8080.
    const std::string fallback = ::geteuid() == 0 || UnprivilegedMayUse80() ? "80" : "8080";
    for (const Case& c : cases) {
        Profile profile;
        profile.SetRaw("Port", c.data);
        profile.SetString("BindingIp", "127.0.0.1");
        profile.SetDword("FirstTimeRun", 1);
        profile.SetString("WorkingFolder", profile.www());
        // Every value is written before the run, so the Port line is the only mistake in the file.
        profile.WriteRegistry();
        // Ends after 1.5 seconds; the messages checked are printed at the start.
        ProgramRun run = RunProgram({KX_WEBSERVER_BINARY, "--headless"},
                                    EnvironmentWithout({"KX_HOME"}, {"KX_HOME=" + profile.home()}), {}, 1500ms);
        EXPECT_TRUE(Contains(run.err, c.told)) << c.line << "\n" << run.err;
        EXPECT_TRUE(Contains(run.err, "used for this run")) << c.line;
        EXPECT_TRUE(Contains(run.err, " " + fallback + " is used for this run")) << c.line << "\n" << run.err;
        std::string settings = profile.ReadRegistry();
        EXPECT_TRUE(Contains(settings, "\"Port\"=" + c.data + "\r\n")) << c.line << "\n" << settings;
        // "Port" appears only once: the bad value was neither overwritten nor repeated.
        EXPECT_EQ(settings.find("\"Port\""), settings.rfind("\"Port\"")) << c.line << "\n" << settings;
    }
}

// A settings file that is not settings once had the defaults appended to it
// without a word, or was read until memory ran out (a link to /dev/zero).
TEST(SettingsFile, FileThatIsNotSettingsIsToldOnceAndLeftAsItStands)
{
    // `make` turns the settings path into something that is not a settings file: 3000 random
    // bytes, or a symbolic link to /dev/zero.
    struct Case {
        int line;
        std::function<void(const std::string& path)> make;
        const char* told;
    } const cases[] = {
        {__LINE__, [](const std::string& path) { std::ofstream(path) << RandomBytes(3000, 7); },
         "it holds bytes that are not text"},
        {__LINE__, [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "it is not a regular file"},
    };
    for (const Case& c : cases) {
        Profile profile;
        c.make(profile.RegistryPath());
        // symlink_status does not follow the link, so the /dev/zero case counts as not regular and
        // its target is never read here.
        const bool regular = std::filesystem::is_regular_file(std::filesystem::symlink_status(profile.RegistryPath()));
        const std::string before = regular ? ReadWholeFile(profile.RegistryPath()) : std::string();
        const uint16_t port = FreeLoopbackPort();
        // The server runs for up to 4 seconds on another thread while this one polls for an
        // answer.
        auto run = std::async(std::launch::async, [&] {
            return RunProgram(
                {KX_WEBSERVER_BINARY, "--headless", "--port", std::to_string(port), "--root", profile.www()},
                EnvironmentWithout({"KX_HOME"}, {"KX_HOME=" + profile.home()}), {}, 4000ms);
        });
        Response answer;  // the defaults serve
        // The first try is made at once, then every 50 ms for up to 3.5 seconds, within the
        // server's 4. A status of 0 means no answer yet.
        for (auto deadline = std::chrono::steady_clock::now() + 3500ms;
             answer.status == 0 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(50ms))
            answer = Exchange(port, Get("/"));
        ProgramRun done = run.get();
        EXPECT_NE(answer.status, 0) << c.line << "\n" << done.err;
        const std::string told = profile.RegistryPath() + " is not read as settings: " + c.told;
        EXPECT_TRUE(Contains(done.err, told)) << c.line << "\n" << done.err;
        // The message must be printed only once.
        EXPECT_EQ(done.err.find(told), done.err.rfind(told)) << c.line << "\n" << done.err;
        // The link must still be a link, and the random file still a file with its bytes
        // unchanged.
        EXPECT_EQ(std::filesystem::is_regular_file(std::filesystem::symlink_status(profile.RegistryPath())), regular)
            << c.line;
        if (regular) {
            EXPECT_EQ(ReadWholeFile(profile.RegistryPath()), before) << c.line;
        }
    }
}
