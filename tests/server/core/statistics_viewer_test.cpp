// The Statistics command's choice of viewer, and the log the desktop's own
// viewer is given.
#include "server/core/statistics_viewer.h"

#include "server/core/access_log.h"
#include "server/engine/request.h"
#include "settings/server_settings.h"
#include "tests/server/engine/fake_context.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

#include <filesystem>

// The default viewer is a program of the other system, however a hand
// edited its case and blanks; anything else names a viewer of its own.
TEST(StatisticsViewer, OnlyTheDefaultViewerOpensTodaysLog)
{
    struct Case {
        const char* statsApp;
        bool todaysLog;
    } const cases[] = {
        {"Notepad.exe", true},
        {"notepad.EXE", true},
        {" \tNotepad.exe \r\n", true},
        {"Notepad", false},
        {"Notepad.exe today.log", false},
        {"C:\\Windows\\Notepad.exe", false},
        {"mousepad", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpensTodaysLog(c.statsApp), c.todaysLog) << '"' << c.statsApp << '"';
}

// The desktop's viewer is given the very file the log writes today.
TEST(StatisticsViewer, TodaysLogIsTheFileTheAccessLogWrites)
{
    TempProfile profile;
    FakeContext context;
    Request request(context);
    request.requestTime = std::time(nullptr);
    request.methodText = "GET";
    request.path = "/";
    request.version = "HTTP/1.1";
    request.status = 200;
    AccessLog log(GetLogFolder());
    log.Append(request);
    const std::string path = TodaysLogPath(request.requestTime);
    EXPECT_TRUE(path.starts_with(profile.home + "/")) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
}
