#include "shell/window/dialogs/root_folder_check.h"

#include <gtest/gtest.h>

TEST(RootFolderProblem, OnlyAFullPathCanBeTried)
{
    struct Case {
        const char* entered;
        bool usable;
    } cases[] = {
        {"/home/me/My WebPages", true},
        {"  /srv/site", true},  // blanks around are not part of it
        {"/", true},
        {"", false},
        {" \t ", false},
        {"site", false},
        {"./site", false},
        {"~/site", false},  // no shell here to expand it
    };
    for (const Case& c : cases)
        EXPECT_EQ(RootFolderProblem(c.entered).empty(), c.usable) << '"' << c.entered << '"';
}
