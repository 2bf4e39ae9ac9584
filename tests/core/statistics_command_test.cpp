// The Statistics command: enabled only with file logging on, it starts the
// StatsApp command line detached, and a program that cannot be started is
// reported to the operator.
#include "server/core/webbary_doc.h"

#include "support/event_loop.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing_support::WriteText;

namespace {

// Records each message as caption|text|icon number and answers the options dialog with statsApp,
// so a test can set the command line and read back what was reported.
class RecordingOperator : public OperatorInterface {
public:
    void ShowMessage(std::string_view text, std::string_view caption, MessageIcon icon) override
    {
        messages.push_back(std::string(caption) + "|" + std::string(text) + "|" + std::to_string(int(icon)));
    }
    void ShowStatusText(std::string_view) override {}
    void SetTitle(std::string_view) override {}
    bool RunOptionsDialog(OptionsValues& values, OptionsMode) override
    {
        values.statsApp = statsApp;
        return true;
    }
    void RequestQueued(const std::shared_ptr<CRequest>&) override {}
    void EndProgram(int) override {}

    std::vector<std::string> messages;
    std::string statsApp;
};

class StatisticsCommand : public ::testing::Test {
protected:
    void Start(bool logging)
    {
        // Written before the document is constructed: a registry-format file that sets
        // EnableFileLogging to 1 or 0 for the Statistics command under test.
        WriteText(home / "registry.reg",
                  "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
                  "\"EnableFileLogging\"=dword:0000000" +
                      std::string(logging ? "1" : "0") + "\n");
        document.emplace(loop, ui);
    }
    void SetStatsApp(const std::string& commandLine)
    {
        ui.statsApp = commandLine;
        // OnOptions runs the recording operator's dialog, which hands back statsApp as the
        // accepted value.
        document->OnOptions();
    }

    TempFolder home;
    // Points KX_HOME at the temporary folder for the fixture's lifetime; declared after home so
    // that folder exists first.
    ScopedEnv profile{"KX_HOME", home.path()};
    EventLoop loop;
    RecordingOperator ui;
    // Optional so each test can choose the logging setting before constructing the document.
    std::optional<CWebbaryDoc> document;
};

}  // namespace

TEST_F(StatisticsCommand, DisabledWhileLoggingIsOff)
{
    Start(false);
    EXPECT_FALSE(document->StatisticsEnabled());
    // Even with a command line set, OnStatistics does nothing and reports nothing while disabled.
    SetStatsApp("/no/such/viewer");
    document->OnStatistics();
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(StatisticsCommand, MissingViewerIsReported)
{
    Start(true);
    ASSERT_TRUE(document->StatisticsEnabled());
    document->OnStatistics();  // the default, "Notepad.exe"
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "HTTP Server|Can't start the statistics viewer \"Notepad.exe\"\n\n"
                               "No such file or directory|1"});
}

TEST_F(StatisticsCommand, StartsTheCommandLineWithoutAShell)
{
    Start(true);
    std::string made = home / "viewer ran";
    // A single-quoted argument that would come out changed if a shell expanded $HOME.
    std::string literal = home / "$HOME";  // not expanded: no shell
    SetStatsApp("touch \"" + made + "\" '" + literal + "'");
    document->OnStatistics();
    // Polls up to 500 times at 10 ms for the detached program; the literal path is the last
    // argument it touches.
    for (int i = 0; i < 500 && !std::filesystem::exists(literal); ++i)  // touched last
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::exists(literal));
    EXPECT_TRUE(ui.messages.empty());
}
