/*
 * Drives a whole ServerDocument against a temporary profile, with a recording operator in place of
 * the user interface, and checks listening and its failures, settings problems, the
 * one-server-per-profile lock, first-run site preparation, Options changes, the request queue and
 * hit records, and how the site address is built. RecordingOperator keeps every call in public
 * fields and answers each question from fields the test sets beforehand. BusyPort holds a port so
 * a bind on it fails, and FreePort hands out a port the kernel just found free. The fixture's
 * SetUp writes settings so a new document skips its first run unless a test deletes that entry.
 */
#include "server/core/server_document.h"

#include "server/engine/request.h"
#include "settings/profile_folders.h"
#include "support/event_loop.h"
#include "support/interface_addresses.h"
#include "tests/temp_profile.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

// Each interface call is appended to a public field, and each question is answered from a field
// the test fills first, so a test can both steer the document and read back everything it told the
// operator.
class RecordingOperator : public OperatorInterface {
public:
    // Text and caption are pushed together, so messages[i] always pairs with captions[i]; the
    // check inside fails any test where a message outside the two named kinds carries another
    // caption.
    void ShowMessage(std::string_view text, std::string_view caption, MessageIcon) override
    {
        messages.emplace_back(text);
        captions.emplace_back(caption);
        // Only a folder that cannot be made is named in the caption, and
        // settings problems have their own.
        if (!text.starts_with("Create Directory failed") && caption != "Settings") {
            EXPECT_EQ(caption, "HTTP Server");
        }
    }
    void ShowStatusText(std::string_view text) override { statusTexts.emplace_back(text); }
    void SetTitle(std::string_view text) override { title = text; }
    // Counts each showing; when onOptions is set it may edit the values and decides acceptance,
    // otherwise the dialog is accepted with the values unchanged unless cancelOptions is set.
    bool RunOptionsDialog(OptionsValues& values, OptionsMode) override
    {
        ++optionsShown;
        if (onOptions)
            return onOptions(values);
        return cancelOptions ? false : true;
    }
    // The exit code is recorded even without a loop; with quitLoop set the loop is also stopped,
    // so a test running the loop returns as the program would.
    void EndProgram(int exitCode) override
    {
        endedWith = exitCode;
        if (quitLoop)
            quitLoop->Quit(exitCode);
    }
    // Answers are handed out in the order queued; once none are left the result is nullopt, which
    // the document sees as a cancelled question.
    std::optional<std::string> AskRootFolder(std::string_view current) override
    {
        askedAbout.emplace_back(current);
        if (rootAnswers.empty())
            return std::nullopt;
        std::string answer = rootAnswers.front();
        rootAnswers.erase(rootAnswers.begin());
        return answer;
    }
    void OpenHomePage(std::string_view url) override { homePages.emplace_back(url); }
    // Caption and text are joined into one string so a test compares the whole question at once;
    // every question gets the same answer, answerYes.
    bool AskYesNo(std::string_view text, std::string_view caption) override
    {
        questions.emplace_back(std::string(caption) + ": " + std::string(text));
        return answerYes;
    }
    // The webcam calls only count or record, so a test sees whether the first run started the
    // camera and which driver it chose.
    size_t CaptureDriverCount() override { return driverCount; }
    void StartCamera() override { ++cameraStarts; }
    void SelectCaptureDriver(int number) override { selectedDrivers.push_back(number); }

    std::vector<std::string> messages;
    std::vector<std::string> captions;
    std::vector<std::string> askedAbout;
    std::vector<std::string> rootAnswers;
    std::vector<std::string> homePages;
    std::vector<std::string> statusTexts;
    std::string title;
    int optionsShown = 0;
    bool cancelOptions = false;
    std::function<bool(OptionsValues&)> onOptions;
    // -1 means EndProgram was never called; tests compare it with kExitCannotListen or with -1.
    int endedWith = -1;
    EventLoop* quitLoop = nullptr;  // ended as the program's own loop would be
    std::vector<std::string> questions;
    bool answerYes = false;
    size_t driverCount = 0;
    int cameraStarts = 0;
    std::vector<int> selectedDrivers;
};

// Holds a port on every address, so binding it anywhere fails.
class BusyPort {
public:
    // Binds port 0 on the any-address, so the kernel picks an unused port, then reads that port
    // back; the listening socket keeps it taken until destruction.
    BusyPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, the address is INADDR_ANY with port 0, which asks the kernel for any
        // free port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 1);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        // getsockname reports the port in network byte order, so it is converted before use.
        port = ntohs(address.sin_port);
    }
    ~BusyPort() { ::close(fd_); }
    uint16_t port = 0;

private:
    int fd_ = -1;
};

// The probe's socket is closed when it goes out of scope at return, so the port is free again for
// the document to bind.
uint16_t FreePort()
{
    BusyPort probe;
    return probe.port;
}

class ServerDocumentTest : public ::testing::Test {
protected:
    // With "FirstTimeRun" present the first run counts as done, so OnNewDocument goes straight to
    // listening; tests of the first run delete it. The router is reset so an earlier test's router
    // does not leak into the site address.
    void SetUp() override
    {
        ServerRegistry().PutEntry("FirstTimeRun", 1u);
        ServerRegistry().PutEntry("WorkingFolder", site);
        Router() = {};
    }
    // Every document made here shares the fixture's loop and operator, so the operator's fields
    // gather what all of them said.
    std::unique_ptr<ServerDocument> MakeDocument() { return std::make_unique<ServerDocument>(loop, ui); }

    // Declared first because members are built in declaration order and site reads profile.home.
    TempProfile profile;
    std::string site = profile.home + "/www";
    EventLoop loop;
    RecordingOperator ui;
};

}  // namespace

// Starting again on the port the document already holds must succeed, which only works if the old
// listener is closed before the new bind.
TEST_F(ServerDocumentTest, RestartOnTheSamePortClosesTheOldListenerFirst)
{
    ServerRegistry().PutEntry("Port", FreePort());
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_TRUE(document->listening());
    EXPECT_TRUE(document->StartListening());
    EXPECT_TRUE(document->listening());
    EXPECT_TRUE(ui.messages.empty());
    // The title carries the default server name and the URL the server listens at, including the
    // free port chosen above.
    EXPECT_EQ(ui.title, "KX-WebServer/1.3.2.0 (http://127.0.0.1:" + std::to_string(document->settings().port) + "/)");
}

// The operator hears of every value that could not be used in one message,
// once; the values stay in the file as written.
TEST_F(ServerDocumentTest, SettingsProblemsAreToldOnceInOneMessage)
{
    ServerRegistry().PutEntry("Port", FreePort());
    // A number where a text is expected, and below a link-local address, are both unusable values
    // that go into the same single message.
    ServerRegistry().PutEntry("UserName", 7u);
    ServerRegistry().PutEntry("BindingIp", "fe80::1");
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_EQ(ui.messages.size(), 1u) << testing::PrintToString(ui.messages);
    EXPECT_EQ(ui.captions[0], "Settings");
    // The message begins with the settings file's path and a colon, so the operator knows which
    // file to edit.
    EXPECT_TRUE(ui.messages[0].find(profile::SettingsFilePath() + ":") == 0) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("\"UserName\" should be a text"), std::string::npos) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("\"BindingIp\" is \"fe80::1\": \"fe80::1\" is a link-local address"),
              std::string::npos);
    EXPECT_TRUE(document->listening());
    EXPECT_EQ(document->settings().bindingIp, "127.0.0.1");
    uint32_t stored = 0;
    EXPECT_TRUE(ServerRegistry().GetEntry("UserName", stored));
    // Destroying the document frees the port and the profile, so a second document can start on
    // the same settings; its start adds no further message.
    document.reset();  // frees the port
    auto again = MakeDocument();
    again->OnNewDocument();
    EXPECT_EQ(ui.messages.size(), 1u);
}

// The first server holds the profile for its life; a second one is told
// which server runs and where, and starts nothing.
TEST_F(ServerDocumentTest, SecondServerOnTheProfileIsRefusedNamingTheRunningOne)
{
    const uint16_t port = FreePort();
    ServerRegistry().PutEntry("Port", port);
    // This document takes the profile and keeps it until it is destroyed.
    auto running = MakeDocument();
    running->OnNewDocument();
    ASSERT_TRUE(running->listening());

    RecordingOperator second;
    // The second document gets a port of its own, so its refusal can only come from the profile
    // lock.
    ServerRegistry().PutEntry("Port", FreePort());
    {
        // Scoped so the refused document is destroyed before the checks; destroying it must not
        // release the running one's hold or stop its listening.
        ServerDocument refused(loop, second);
        EXPECT_FALSE(refused.OnNewDocument());
        EXPECT_FALSE(refused.listening());
    }
    ASSERT_EQ(second.messages.size(), 1u);
    // The message names the settings file, the running process (this test's own, hence getpid) and
    // the running server's URL with its port.
    EXPECT_EQ(second.messages[0], "A server already runs on this profile (" + profile::SettingsFilePath() +
                                      "): process " + std::to_string(::getpid()) +
                                      ", listening at http://127.0.0.1:" + std::to_string(port) +
                                      "/.\nUse that one, stop it first, or start this one on a profile of its own "
                                      "(KX_HOME=FOLDER).");
    EXPECT_EQ(second.endedWith, kExitCannotListen);
    EXPECT_TRUE(running->listening());

    // Gone, it gives the profile back.
    running.reset();
    // Once the first server is gone, a document with the same operator takes the profile and
    // listens without a new message.
    ServerDocument next(loop, second);
    next.OnNewDocument();
    EXPECT_TRUE(next.listening());
    EXPECT_EQ(second.messages.size(), 1u);
}

TEST_F(ServerDocumentTest, PortInUseOnAMachineWithSeveralAddressesNamesThePort)
{
    BusyPort busy;
    ServerRegistry().PutEntry("Port", busy.port);
    auto document = MakeDocument();
    document->OnNewDocument();
    EXPECT_FALSE(document->listening());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], "Port " + std::to_string(busy.port) +
                                  " is already in use!\n\nMake sure there is no other applications or instances "
                                  "of Webbary running that are already bound to that port.\n\nAddress in use: "
                                  "another program, or another copy of this server, already listens on port " +
                                  std::to_string(busy.port) + ". Stop it, or choose another port.");
    // The Options dialog is offered once after the failure and accepted unchanged, and the run
    // still ends with the cannot-listen code.
    EXPECT_EQ(ui.optionsShown, 1);
    EXPECT_EQ(ui.endedWith, kExitCannotListen);
}

TEST_F(ServerDocumentTest, OtherFailuresNameThePortAndAddress)
{
    ServerRegistry().PutEntry("Port", FreePort());
    // An address from a range reserved for documentation, so binding fails with address not
    // available rather than in use.
    ServerRegistry().PutEntry("BindingIp", "192.0.2.77");  // not an address of this machine
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].starts_with("Can't listen on port " + std::to_string(document->settings().port) +
                                           " and IP 192.0.2.77!\n\nYour IP may have changed from the last time "
                                           "this was run\n\nAddress not available: 192.0.2.77 is not an address "
                                           "of this machine."))
        << ui.messages[0];
    EXPECT_EQ(ui.endedWith, kExitCannotListen);
}

// A port taken or an address the machine does not have: the run fails with
// the cause told, and the settings stay the owner's (no other address is
// tried or stored in their place).
TEST_F(ServerDocumentTest, ListeningFailuresEndTheRunAndLeaveTheSettingsAsTheyWere)
{
    BusyPort busy;
    struct Case {
        uint32_t port;
        const char* address;
        const char* cause;
    } const cases[] = {
        {busy.port, "127.0.0.1", "\n\nAddress in use: another program, or another copy of this server"},
        {FreePort(), "192.0.2.77", "\n\nAddress not available: 192.0.2.77 is not an address of this machine."},
    };
    // Each case uses a fresh operator and document, so the single-message check counts only that
    // case's messages.
    for (const Case& c : cases) {
        ServerRegistry().PutEntry("Port", c.port);
        ServerRegistry().PutEntry("BindingIp", c.address);
        RecordingOperator failing;
        ServerDocument document(loop, failing);
        document.OnNewDocument();
        EXPECT_FALSE(document.listening()) << c.address;
        ASSERT_EQ(failing.messages.size(), 1u) << c.address;
        EXPECT_NE(failing.messages[0].find(c.cause), std::string::npos) << failing.messages[0];
        EXPECT_EQ(failing.endedWith, kExitCannotListen) << c.address;
        // Both entries are read back to prove the document stored no other address or port in
        // place of the failing ones.
        std::string stored;
        ServerRegistry().GetEntry("BindingIp", stored);
        EXPECT_EQ(stored, c.address);
        uint32_t storedPort = 0;
        ServerRegistry().GetEntry("Port", storedPort);
        EXPECT_EQ(storedPort, c.port);
    }
}

// Each address the operator tries in the Options dialog that fails as well
// gets its cause; the third failure in a row ends the program.
TEST_F(ServerDocumentTest, AddressesTriedInOptionsThatFailTooGiveUpAfterTwoRetriesNamingTheCause)
{
    ServerRegistry().PutEntry("Port", FreePort());
    ServerRegistry().PutEntry("BindingIp", "192.0.2.77");
    // Addresses the operator will type, one per dialog; they are also documentation-range
    // addresses, so each fails in turn.
    std::vector<std::string> tried = {"192.0.2.78", "192.0.2.79"};
    // Each showing takes the next address; with none left the dialog is still accepted with what
    // it holds.
    ui.onOptions = [&tried](OptionsValues& values) {
        if (!tried.empty()) {
            values.bindingIp = tried.front();
            tried.erase(tried.begin());
        }
        return true;
    };
    // EndProgram then stops the fixture's loop, as it would stop the program's own loop.
    ui.quitLoop = &loop;
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_EQ(ui.messages.size(), 3u) << testing::PrintToString(ui.messages);
    EXPECT_TRUE(ui.messages[0].starts_with("Can't listen on port")) << ui.messages[0];
    EXPECT_TRUE(ui.messages[1].starts_with(
        "Unable to start the server listening\nPlease check your connection to the internet\n\nAddress not "
        "available: 192.0.2.78"))
        << ui.messages[1];
    EXPECT_TRUE(
        ui.messages[2].starts_with("Unable to start the server listening\nEXITING!!!!!!!!!!\n\nAddress "
                                   "not available: 192.0.2.79"))
        << ui.messages[2];
    EXPECT_EQ(ui.endedWith, kExitCannotListen);
    EXPECT_FALSE(document->listening());
}

TEST_F(ServerDocumentTest, AFreePortEnteredInOptionsIsListenedOn)
{
    BusyPort busy;
    const uint16_t freePort = FreePort();
    // The stored port is taken, so the first start fails and the dialog supplies the free one.
    ServerRegistry().PutEntry("Port", busy.port);
    ui.onOptions = [freePort](OptionsValues& values) {
        values.port = freePort;
        return true;
    };
    auto document = MakeDocument();
    document->OnNewDocument();
    EXPECT_TRUE(document->listening());
    EXPECT_EQ(document->settings().port, freePort);
    // -1 shows the program was never ended: the retry on the new port recovered the run.
    EXPECT_EQ(ui.endedWith, -1);
    uint32_t stored = 0;
    // The port entered in the dialog is written back to the settings.
    ServerRegistry().GetEntry("Port", stored);
    EXPECT_EQ(stored, freePort);
}

TEST_F(ServerDocumentTest, OptionsRestartListeningOnlyForAnotherPortOrAddress)
{
    ServerRegistry().PutEntry("Port", FreePort());
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_TRUE(document->listening());
    const std::string title = ui.title;

    // The router address and the server name alone: no restart, no pages, the title as it was.
    ui.onOptions = [](OptionsValues& values) {
        values.behindFirewall = true;
        values.firewall = "example.org";
        values.serverName = "Mine";
        return true;
    };
    document->OnOptions();
    EXPECT_TRUE(ui.homePages.empty());
    EXPECT_EQ(ui.title, title);
    // The name still reaches the engine's context without a restart.
    EXPECT_EQ(document->context().ServerName(), "Mine");

    // Another port: listening moves to it, the title is renewed, the home page is shown there.
    const uint16_t port = FreePort();
    // A new port restarts listening there; the home page opens once and the title, rebuilt, shows
    // the name and the router address with no port.
    ui.onOptions = [port](OptionsValues& values) {
        values.port = port;
        return true;
    };
    document->OnOptions();
    EXPECT_TRUE(document->listening());
    EXPECT_EQ(document->settings().port, port);
    EXPECT_EQ(ui.homePages.size(), 1u);
    EXPECT_EQ(ui.title, "Mine (http://example.org/)");
    EXPECT_TRUE(ui.messages.empty());
}

// The site address every answer carries is made once, and again whenever
// what it is made of changes: the port, the address and the router.
TEST_F(ServerDocumentTest, SiteAddressFollowsTheOptionsThatMakeIt)
{
    const uint16_t port = FreePort();
    // Each FreePort call opens and closes its own probe, so this is a second port from a separate
    // request.
    const uint16_t other = FreePort();
    ServerRegistry().PutEntry("Port", port);
    auto document = MakeDocument();
    document->OnNewDocument();
    // A reference kept across every OnOptions call: the same context object must show each new
    // address.
    const EngineContext& context = document->context();
    EXPECT_EQ(context.SiteAddress(), "127.0.0.1:" + std::to_string(port));

    // The cases run in order on one document, each starting from the previous case's settings, so
    // "no router" still has the first port and "another address" already uses the other port.
    struct Case {
        const char* what;
        std::function<void(OptionsValues&)> change;
        std::string address;
    } const cases[] = {
        {"behind a router",
         [](OptionsValues& v) {
             v.behindFirewall = true;
             v.firewall = "home.example.org";
         },
         "home.example.org"},
        {"the router's address", [](OptionsValues& v) { v.firewall = "other.example.org"; }, "other.example.org"},
        {"no router", [](OptionsValues& v) { v.behindFirewall = false; }, "127.0.0.1:" + std::to_string(port)},
        {"another port", [&](OptionsValues& v) { v.port = other; }, "127.0.0.1:" + std::to_string(other)},
        {"another address", [](OptionsValues& v) { v.bindingIp = "127.0.0.2"; }, "127.0.0.2:" + std::to_string(other)},
    };
    // Each case replaces the dialog's behaviour, then reads the site address the context now
    // carries.
    for (const Case& c : cases) {
        ui.onOptions = [&c](OptionsValues& values) {
            c.change(values);
            return true;
        };
        document->OnOptions();
        EXPECT_TRUE(document->listening()) << c.what;
        EXPECT_EQ(context.SiteAddress(), c.address) << c.what;
    }
    EXPECT_EQ(context.BindingIp(), "127.0.0.2");
    EXPECT_EQ(ui.title, "KX-WebServer/1.3.2.0 (http://127.0.0.2:" + std::to_string(other) + "/)");
    EXPECT_TRUE(ui.messages.empty()) << testing::PrintToString(ui.messages);
}

TEST_F(ServerDocumentTest, QueueReleasesRequestsOnceTheirConnectionIsGone)
{
    ServerRegistry().PutEntry("Port", FreePort());
    auto document = MakeDocument();
    document->OnNewDocument();
    // An empty queue gives false, meaning no further idle work is wanted.
    EXPECT_FALSE(document->ProcessRequestQueue());
    auto live = std::make_shared<Request>(document->context());
    auto gone = std::make_shared<Request>(document->context());
    gone->connectionGone = true;
    document->context().QueueRequest(live);
    document->context().QueueRequest(gone);
    // The request whose connection ended is settled: use_count 1 shows neither queue nor ledger
    // keeps it, while the live one still waits in the ledger.
    document->ProcessRequestQueue();
    EXPECT_EQ(document->ledger().waiting(), 1u);
    EXPECT_EQ(gone.use_count(), 1);
    // The status line has read "Waiting..." and then "Serving" by this point.
    EXPECT_EQ(ui.statusTexts, (std::vector<std::string>{"Waiting...", "Serving"}));
    // Only a live connection waits: no more idle work is asked for.
    EXPECT_FALSE(document->ProcessRequestQueue());
    live->connectionGone = true;
    // After the last connection ends its request settles, nothing is left to ask idle work for,
    // and the status returns to "Waiting...".
    document->ProcessRequestQueue();
    EXPECT_FALSE(document->ProcessRequestQueue());
    EXPECT_EQ(ui.statusTexts.back(), "Waiting...");
}

TEST_F(ServerDocumentTest, FirstRunAsksForAnotherRootUntilTheSiteCanBePrepared)
{
    // Without the entry, RunFirstTime prepares the site and asks about the root folder when
    // needed.
    ServerRegistry().DeleteEntry("FirstTimeRun");
    ServerRegistry().PutEntry("Port", FreePort());
    // Its parent folder does not exist either, so making the folder fails with "No such file or
    // directory".
    const std::string orphan = profile.home + "/missing/www";
    ServerRegistry().PutEntry("WorkingFolder", orphan);
    // The first answer fails the same way; the second, the fixture's site with a trailing slash,
    // succeeds and is stored without the slash.
    ui.rootAnswers = {profile.home + "/also/missing", site + "/"};
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_TRUE(document->RunFirstTime());

    // The operator is asked about each folder that failed, starting with the one in the settings.
    const std::vector<std::string> failed = {orphan, profile.home + "/also/missing"};
    EXPECT_EQ(ui.askedAbout, failed);
    ASSERT_GE(ui.messages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(
            ui.messages[i].starts_with("Create Directory failed: No such file or directory\nThe working "
                                       "folder is \"WorkingFolder\"=\"" +
                                       failed[i] + "\" in " + profile::SettingsFilePath()))
            << ui.messages[i];
        // For these messages the caption is the failed folder itself, the case the operator's
        // caption check lets through.
        EXPECT_EQ(ui.captions[i], failed[i]);
    }
    std::string stored;
    ServerRegistry().GetEntry("WorkingFolder", stored);
    EXPECT_EQ(stored, site);
    // The starter site's files are written into the folder that could be made.
    for (const char* file : {"/index.html", "/Images/Folder.gif", "/Webcam/0.jpg", "/Neko.js", "/cookie.js"})
        EXPECT_EQ(::access((site + file).c_str(), F_OK), 0) << file;
    // Once the site is ready its home page opens once, at the current site address.
    EXPECT_EQ(ui.homePages, (std::vector<std::string>{"http://" + GetSiteAddress() + "/"}));
    // The entry is written only after success, and with no capture driver the webcam setting stays
    // unwritten.
    EXPECT_TRUE(ServerRegistry().ExistEntry("FirstTimeRun"));
    EXPECT_FALSE(ServerRegistry().ExistEntry("CaptureDevice"));
}

TEST_F(ServerDocumentTest, FirstRunKeepsTheOwnersFilesAndSaysWhichInOneMessage)
{
    ServerRegistry().DeleteEntry("FirstTimeRun");
    ServerRegistry().PutEntry("Port", FreePort());
    // Files the owner already has under starter-site names must survive the first run unchanged.
    profile.Write(site + "/index.html", "<h1>MY OWN</h1>");
    profile.Write(site + "/favicon.ico", "my icon");
    profile.Write(site + "/Neko.js", "// my cat");
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_TRUE(document->RunFirstTime());

    EXPECT_EQ(profile.Read(site + "/index.html"), "<h1>MY OWN</h1>");
    EXPECT_EQ(profile.Read(site + "/favicon.ico"), "my icon");
    EXPECT_EQ(profile.Read(site + "/Neko.js"), "// my cat");
    // A starter file the owner did not have is still written.
    EXPECT_NE(profile.Read(site + "/upcatch.html").find("<html>"), std::string::npos);
    ASSERT_EQ(ui.messages.size(), 1u);
    // One message lists every kept file, and no yes/no question is asked for them.
    EXPECT_EQ(ui.messages[0],
              "The site folder already holds these files of the starter site; they are kept as they are:\n"
              "index.html\nNeko.js\nfavicon.ico");
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(ServerDocumentTest, EmitDefaultFilesAsksBeforeReplacingAPageSomeoneChanged)
{
    ServerRegistry().DeleteEntry("FirstTimeRun");
    ServerRegistry().PutEntry("Port", FreePort());
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_TRUE(document->RunFirstTime());
    const std::string written = profile.Read(site + "/index.html");
    // A hand edit makes the page differ from what the program last wrote there.
    profile.Write(site + "/index.html", "<h1>edited</h1>");

    ui.answerYes = false;
    // Answered No, the edited page stays as it is.
    document->EmitDefaultFiles();
    ASSERT_EQ(ui.questions.size(), 1u);
    EXPECT_EQ(ui.questions[0],
              "Emit Default Files: \"index.html\" in the site folder is not the page this program wrote there last.\n"
              "Replace it with the default page? The present one is kept as index.html.bak.");
    EXPECT_EQ(profile.Read(site + "/index.html"), "<h1>edited</h1>");

    ui.answerYes = true;
    // Answered Yes, the default page comes back and the edited one is kept beside it as a backup.
    document->EmitDefaultFiles();
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(profile.Read(site + "/index.html"), written);
    EXPECT_EQ(profile.Read(site + "/index.html.bak"), "<h1>edited</h1>");
    // The page now matches what the program last wrote, so it is replaced without a question.
    document->EmitDefaultFiles();
    EXPECT_EQ(ui.questions.size(), 2u) << "the page is the program's again";
}

TEST_F(ServerDocumentTest, FirstRunOffersTheWebcamOnlyWhenADriverExistsAndItWasNeverSetUp)
{
    struct Case {
        size_t drivers;
        std::optional<uint32_t> stored;
        bool yes;
        bool asked;
        std::optional<uint32_t> expected;
        int starts;
        std::vector<int> selected;
        const char* what;
    };
    // 0xFFFFFFFF is the stored value after a No, and Yes stores driver 0; a value already stored
    // means the setup happened before, so the camera starts without a question or a driver choice.
    const Case cases[] = {
        {0, std::nullopt, true, false, std::nullopt, 0, {}, "no driver: nothing asked or written"},
        {1, std::nullopt, false, true, 0xFFFFFFFF, 0, {}, "No"},
        {2, std::nullopt, true, true, 0, 1, {0}, "Yes: driver 0, camera started, first driver chosen"},
        {1, 0xFFFFFFFF, true, false, 0xFFFFFFFF, 1, {}, "set up before: started from the settings, not asked"},
    };
    for (const Case& c : cases) {
        RecordingOperator camera;
        camera.driverCount = c.drivers;
        camera.answerYes = c.yes;
        // Both entries are cleared each case, so each case begins as a first run with no webcam
        // setting unless the case stores one.
        ServerRegistry().DeleteEntry("FirstTimeRun");
        ServerRegistry().DeleteEntry("CaptureDevice");
        if (c.stored)
            ServerRegistry().PutEntry("CaptureDevice", *c.stored);
        ServerRegistry().PutEntry("Port", FreePort());
        ServerDocument document(loop, camera);
        document.OnNewDocument();
        ASSERT_TRUE(document.RunFirstTime()) << c.what;
        EXPECT_EQ(camera.questions.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(camera.questions[0], "Bind Webcam?: Would you like use your webcam?");
        }
        uint32_t stored = 0;
        std::optional<uint32_t> found;
        // found stays empty when no entry exists, so a case can expect no entry at all.
        if (ServerRegistry().GetEntry("CaptureDevice", stored))
            found = stored;
        EXPECT_EQ(found, c.expected) << c.what;
        EXPECT_EQ(camera.cameraStarts, c.starts) << c.what;
        EXPECT_EQ(camera.selectedDrivers, c.selected) << c.what;
        document.OnCloseDocument();
    }
}

TEST_F(ServerDocumentTest, FirstRunEndsWhenTheRootQuestionIsCancelled)
{
    // With no queued answers the root question reads as cancelled.
    ServerRegistry().DeleteEntry("FirstTimeRun");
    ServerRegistry().PutEntry("Port", FreePort());
    ServerRegistry().PutEntry("WorkingFolder", profile.home + "/missing/www");
    auto document = MakeDocument();
    document->OnNewDocument();
    // A cancelled first run fails, the document is not listening, and the entry is not written, so
    // the next start asks again.
    EXPECT_FALSE(document->RunFirstTime());
    EXPECT_EQ(ui.askedAbout.size(), 1u);
    EXPECT_FALSE(document->listening());
    EXPECT_FALSE(ServerRegistry().ExistEntry("FirstTimeRun"));
}

TEST_F(ServerDocumentTest, ListingsTakeTheSnippetsOfTheLastStart)
{
    ServerRegistry().PutEntry("Port", FreePort());
    // The setting turns on the decorated listing, whose snippets are read at start together with
    // the owner's name.
    ServerRegistry().PutEntry("ListingIsTooCute", 1u);
    ServerRegistry().PutEntry("UserName", "Ann");
    auto document = MakeDocument();
    document->OnNewDocument();
    ASSERT_TRUE(document->listening());
    ListingSettings listing = document->context().Listing();
    // Named from the site's root, so they work under any address the visitor used.
    EXPECT_EQ(listing.decor.backButton,
              "<img src=\"/images/BackButton.gif\" border=\"0\" onClick=\"history.go(-1)\" alt=\"Go Back\"><br>\n");
    EXPECT_EQ(listing.decor.catScript, "<script language=JavaScript src=\"/neko.js\"></script>\r\n");
    EXPECT_EQ(listing.decor.ownerName, "Ann");
    EXPECT_EQ(listing.workingFolder, site);
}

TEST_F(ServerDocumentTest, FinishedRequestsAreLoggedAndBecomeHitsWithEveryByteSent)
{
    ServerRegistry().PutEntry("Port", FreePort());
    // Logging on, so finished requests are also written to the log folder.
    ServerRegistry().PutEntry("EnableFileLogging", 1u);
    auto document = MakeDocument();
    document->OnNewDocument();
    auto queue = [&](const char* path, bool gone) {
        auto request = std::make_shared<Request>(document->context());
        request->path = path;
        request->status = 404;
        request->connectionGone = gone;
        document->context().QueueRequest(request);
        return request;
    };
    auto live = queue("/live", false);
    // A short answer is handed over before it is sent: its bytes come after.
    queue("/gone", true)->bytesSent = 150;
    queue("/gone", true)->bytesSent = 150;
    // Queued requests stay out of the hit records until the queue is processed.
    EXPECT_EQ(document->hitRecords().size(), 0u);

    auto logged = [&] {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator(GetLogFolder())) {
            std::ifstream in(entry.path(), std::ios::binary);
            text.append(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    };
    document->ProcessRequestQueue();
    ASSERT_EQ(document->hitRecords().size(), 1u);
    // Both requests for "/gone" merge into one row: two hits, and 150 + 150 = 300 bytes.
    EXPECT_EQ(document->hitRecords().row(0).hits, 2);
    EXPECT_EQ(document->hitRecords().row(0).totalSize, 300u);
    std::string text = logged();
    EXPECT_NE(text.find("/gone"), std::string::npos);
    EXPECT_EQ(text.find("/live"), std::string::npos);  // its connection still runs

    // The live request settles now, but its hit waits for the next batch, brought in by the loop's
    // timer below.
    live->connectionGone = true;
    document->ProcessRequestQueue();
    EXPECT_NE(logged().find("/live"), std::string::npos);
    // Hits join the records in batches a moment apart: the loop's timer
    // brings in this one.
    for (int turn = 0; turn < 100 && document->hitRecords().size() < 2; ++turn)
        loop.RunOnce(50);
    ASSERT_EQ(document->hitRecords().size(), 2u);
    EXPECT_EQ(document->hitRecords().row(0).folder, "/live");

    // A hand edit of the blocked list counts once the file is looked at
    // again: when a request has finished, a second at most after the last look.
    std::ofstream(GetDataFolder() + "Blocked Addresses.txt") << "10.9.8.7\tx\t" << std::time(nullptr) << "\t3600\r\n";
    // The edit is not seen at once; the file is only read again later.
    EXPECT_FALSE(document->context().IsBlocked("10.9.8.7", std::time(nullptr)));
    // Each turn finishes one more request and turns the loop for up to 50 ms, until the rereading
    // picks up the edit or 100 turns have passed.
    for (int turn = 0; turn < 100 && !document->context().IsBlocked("10.9.8.7", std::time(nullptr)); ++turn) {
        queue("/next", true);
        document->ProcessRequestQueue();
        loop.RunOnce(50);
    }
    EXPECT_TRUE(document->context().IsBlocked("10.9.8.7", std::time(nullptr)));
}

TEST_F(ServerDocumentTest, StatisticsCommandStartsTheViewerWhileLoggingIsOn)
{
    std::string made = profile.home + "/viewer ran";
    // Passed as a literal argument: with no shell, "$HOME" is never expanded, so a file of exactly
    // this name appears.
    std::string literal = profile.home + "/$HOME";  // not expanded: there is no shell
    struct Case {
        const char* what;
        uint32_t logging;
        std::string statsApp;
        std::vector<std::string> messages;
        bool ran;
    } const cases[] = {
        {"disabled while logging is off", 0, "touch \"" + made + "\"", {}, false},
        {"a missing program is reported",
         1,
         "Notepad.exe",
         {"Can't start the statistics viewer \"Notepad.exe\"\n\nNo such file or directory"},
         false},
        {"a command line, split without a shell", 1, "touch \"" + made + "\" '" + literal + "'", {}, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own logging setting, document and cleared messages.
        ServerRegistry().PutEntry("EnableFileLogging", c.logging);
        auto document = MakeDocument();
        ui.messages.clear();
        // The statistics program is set through the Options dialog, as the operator would set it.
        ui.onOptions = [&c](OptionsValues& values) {
            values.statsApp = c.statsApp;
            return true;
        };
        document->OnOptions();
        // The command is enabled exactly when logging is on.
        EXPECT_EQ(document->StatisticsEnabled(), c.logging == 1) << c.what;
        EXPECT_EQ(document->OnStatistics(), c.ran) << c.what;
        EXPECT_EQ(ui.messages, c.messages) << c.what;
        if (c.ran)
            testing_support::WaitFor([&] { return std::filesystem::exists(literal); });  // touched last
        EXPECT_EQ(std::filesystem::exists(made), c.ran) << c.what;
        EXPECT_EQ(std::filesystem::exists(literal), c.ran) << c.what;
    }
}

// The site address follows what this run listens on (the settings, or the
// command line's values for this run).
TEST(SiteAddress, FollowsBindingPortAndRouter)
{
    TempProfile profile;
    Router() = {};
    // With nothing running and no router, the site address is the loopback address with no port.
    RunningAddress() = {};
    EXPECT_EQ(GetSiteAddress(), "127.0.0.1");
    RunningAddress() = {8080, "10.1.2.3"};
    EXPECT_EQ(GetSiteAddress(), "10.1.2.3:8080");
    EXPECT_EQ(ReachableUrls(BindingList("10.1.2.3"), 8080), std::vector<std::string>{"http://10.1.2.3:8080/"});
    // Port 80 is the HTTP default and is left out of the address.
    RunningAddress() = {80, "10.1.2.3"};
    EXPECT_EQ(GetSiteAddress(), "10.1.2.3");
    // A router setting is used as written, with or without a port.
    for (const char* router : {"home.example.org", "home.example.org:8080", "198.51.100.7", "[2001:db8::5]:8080"}) {
        Router() = {true, router};
        EXPECT_EQ(GetSiteAddress(), router);
    }
    // A bare IPv6 router address is bracketed so a port or path can follow it.
    Router() = {true, "2001:db8::5"};
    EXPECT_EQ(GetSiteAddress(), "[2001:db8::5]");
    Router() = {};

    // A wildcard binding is no address to visit: the machine's own is used,
    // and every address it has is reachable.
    RunningAddress() = {8080, "0.0.0.0"};
    // The wildcard is replaced by the machine's first non-loopback IPv4 address, or loopback when
    // it has none.
    std::string own = FirstNonLoopbackIpv4();
    EXPECT_EQ(GetSiteAddress(), (own.empty() ? "127.0.0.1" : own) + ":8080");
    std::vector<std::string> urls = ReachableUrls(BindingList("0.0.0.0"), 8080);
    // The reachable list includes loopback and never the wildcard itself.
    EXPECT_NE(std::find(urls.begin(), urls.end(), "http://127.0.0.1:8080/"), urls.end());
    for (const std::string& url : urls)
        EXPECT_EQ(url.find("0.0.0.0"), std::string::npos) << url;
    RunningAddress() = {};
}

// IPv6 addresses stand in brackets wherever a port or a path follows; a
// list is visited at its first address.
TEST(SiteAddress, BracketsIpv6AndTakesTheFirstOfSeveral)
{
    TempProfile profile;
    Router() = {};
    // Each case carries its own source line so a failure names the case that failed.
    struct Case {
        int line;
        ListenAddress running;
        const char* site;
        std::vector<std::string> urls;
    } cases[] = {
        {__LINE__, {8080, "::1"}, "[::1]:8080", {"http://[::1]:8080/"}},
        {__LINE__, {80, "2001:DB8::0:5"}, "[2001:db8::5]", {"http://[2001:db8::5]/"}},
        {__LINE__, {80, "[::1]"}, "[::1]", {"http://[::1]/"}},
        {__LINE__,
         {8080, "127.0.0.1, ::1 127.0.0.1"},
         "127.0.0.1:8080",
         {"http://127.0.0.1:8080/", "http://[::1]:8080/"}},
        {__LINE__, {8080, "::1 127.0.0.1"}, "[::1]:8080", {"http://[::1]:8080/", "http://127.0.0.1:8080/"}},
    };
    for (const Case& c : cases) {
        RunningAddress() = c.running;
        EXPECT_EQ(GetSiteAddress(), c.site) << c.line;
        EXPECT_EQ(ReachableUrls(BindingList(c.running.bindingIp), c.running.port), c.urls) << c.line;
    }

    // "::" beside an IPv4 address takes IPv6 only: no IPv4 address is
    // reachable through it, and the site is visited over IPv6.
    RunningAddress() = {8080, ":: 192.0.2.1"};
    // Beside an IPv4 address, "::" means IPv6 only, so the site is visited at the IPv6 loopback.
    EXPECT_EQ(GetSiteAddress(), "[::1]:8080");
    for (const std::string& url : ReachableUrls(BindingList(":: 192.0.2.1"), 8080))
        EXPECT_TRUE(url == "http://192.0.2.1:8080/" || url.starts_with("http://[")) << url;
    // Alone, it takes IPv4 as well.
    std::vector<std::string> urls = ReachableUrls(BindingList("::"), 8080);
    // Alone, "::" reaches IPv4 loopback too, and link-local IPv6 addresses are never listed.
    EXPECT_NE(std::find(urls.begin(), urls.end(), "http://127.0.0.1:8080/"), urls.end());
    for (const std::string& url : urls)
        EXPECT_EQ(url.find("[fe80:"), std::string::npos) << url;
    RunningAddress() = {};
}

TEST_F(ServerDocumentTest, HitRecordsKeepTheSetNumberOfTargets)
{
    ServerRegistry().PutEntry("Port", FreePort());
    // Hit records are capped at three targets.
    ServerRegistry().PutEntry("MaxHitRecords", 3u);
    auto document = MakeDocument();
    document->OnNewDocument();
    // Ten distinct targets, all finished, are processed together as one batch.
    for (int i = 0; i < 10; ++i) {
        auto request = std::make_shared<Request>(document->context());
        request->path = "/missing/" + std::to_string(i);
        request->status = 404;
        request->connectionGone = true;
        document->context().QueueRequest(request);
    }
    document->ProcessRequestQueue();
    EXPECT_EQ(document->hitRecords().size(), 3u);
    // Only three rows remain, with the newest target first.
    EXPECT_EQ(document->hitRecords().row(0).folder, "/missing/9");
}
