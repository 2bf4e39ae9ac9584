// Lanterne started from a terminal without a usable display: it answers
// --help and says it needs a display, rather than aborting in Qt.
#include "tests/e2e/harness.h"
#include "tests/temp_profile.h"

#include <gtest/gtest.h>

using e2e::EnvironmentWithout;
using e2e::ProgramRun;
using e2e::RunProgram;

TEST(LanterneCommandLine, WithoutADisplay)
{
    TempProfile profile;
    struct Case {
        std::vector<std::string> arguments;
        const char* display;  // nullptr: none named
        int exitStatus;
        const char* out;
        const char* err;
    } const cases[] = {
        {{"--help"}, nullptr, 0, "Usage: Lanterne [--minimized]\n", ""},
        {{"-h"}, ":49999", 0, "Usage: Lanterne [--minimized]\n", ""},
        {{}, nullptr, 1, "", "Lanterne needs a display to run on (DISPLAY and WAYLAND_DISPLAY are not set).\n"},
        {{"--minimized"}, nullptr, 1, "", "Lanterne needs a display"},
        // A display that cannot be opened: Qt says why, then Lanterne.
        {{}, ":49999", 1, "", "Lanterne needs a display to run on, and the one named cannot be opened.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = c.arguments;
        argv.insert(argv.begin(), LANTERNE_BINARY);
        std::vector<std::string> added = {"KX_HOME=" + profile.home};
        if (c.display)
            added.push_back(std::string("DISPLAY=") + c.display);
        ProgramRun run = RunProgram(
            argv, EnvironmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "KX_HOME"}, added));
        std::string what = (c.arguments.empty() ? "(none)" : c.arguments[0]) + " " + (c.display ? c.display : "");
        EXPECT_EQ(run.exitStatus, c.exitStatus) << what << "\n" << run.err;
        EXPECT_TRUE(run.out.starts_with(c.out)) << what << "\n" << run.out;
        if (*c.err)
            EXPECT_NE(run.err.find(c.err), std::string::npos) << what << "\n" << run.err;
        else
            EXPECT_EQ(run.err, "") << what;
    }
}
