// The answer for a folder listing: the head alone for HEAD, the page built
// at once for a small folder and over several loop turns for a big one, its
// length ending the head, and a build whose answer went away left alone.
#include "server/engine/listing.h"

#include "server/engine/limits.h"
#include "tests/server/engine/fake_context.h"
#include "tests/server/engine/recorded_answer.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

namespace {

class Listing : public ::testing::Test {
protected:
    // `files` files named f0, f1, ...
    static void Fill(const testing_support::TempFolder& folder, size_t files)
    {
        for (size_t i = 0; i < files; ++i)
            testing_support::WriteText(folder / ("f" + std::to_string(i)), "x");
    }

    static DispatchResult List(RecordedAnswer& answer, MethodCode method, const testing_support::TempFolder& folder)
    {
        Request& request = answer.request();
        request.methodCode = method;
        request.path = "/list/";
        request.filePath = folder.path() + "/";
        return ServeListing(answer, UniqueFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    }

    // Loop turns until the build has finished, at most one per slice needed.
    static void RunUntilFinished(RecordedAnswer& answer, size_t turns)
    {
        for (size_t i = 0; i < turns && !answer.finished; ++i)
            answer.loop().RunOnce(0);
    }

    static bool Lists(const RecordedAnswer& answer, size_t files)
    {
        for (size_t i = 0; i < files; ++i)
            if (answer.body.find("\"/list/f" + std::to_string(i) + "\"") == std::string::npos)
                return false;
        return true;
    }

    FakeContext document;
};

TEST_F(Listing, HeadGetsTheHeadAlone)
{
    testing_support::TempFolder folder;
    Fill(folder, 3);
    RecordedAnswer answer(document);
    EXPECT_EQ(List(answer, MethodCode::Head, folder), DispatchResult::Answered);
    EXPECT_EQ(answer.request().status, 200);
    EXPECT_EQ(answer.HeaderNames(), (std::vector<std::string>{"Expires", "Content-Type"}));
    EXPECT_EQ(answer.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_TRUE(answer.headEnded);
    EXPECT_TRUE(answer.body.empty());
    EXPECT_EQ(answer.handOvers, 1);
}

TEST_F(Listing, ASmallFolderIsListedAtOnceABigOneOverSeveralTurns)
{
    struct Case {
        size_t files;
        DispatchResult result;
    } cases[] = {
        {0, DispatchResult::Answered},
        {limits::kListingEntriesPerTurn / 2, DispatchResult::Answered},
        {limits::kListingEntriesPerTurn * 3, DispatchResult::Building},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        testing_support::TempFolder folder;
        Fill(folder, c.files);
        RecordedAnswer answer(document);
        EXPECT_EQ(List(answer, MethodCode::Get, folder), c.result);
        if (c.result == DispatchResult::Building) {
            EXPECT_TRUE(answer.building);
            EXPECT_FALSE(answer.headEnded);  // its length is not known yet
            EXPECT_TRUE(answer.body.empty());
            EXPECT_EQ(answer.handOvers, 0);
            RunUntilFinished(answer, c.files);
            EXPECT_EQ(answer.finished, 1);
            EXPECT_FALSE(answer.building);
        }
        EXPECT_TRUE(answer.body.starts_with("<")) << answer.body.substr(0, 80);
        EXPECT_EQ(answer.HeaderNames(), (std::vector<std::string>{"Expires", "Content-Type", "Content-Length"}));
        EXPECT_EQ(answer.contentLength, answer.body.size());
        EXPECT_TRUE(Lists(answer, c.files));
        EXPECT_EQ(answer.handOvers, 1);
    }
}

TEST_F(Listing, ABuildWhoseAnswerWentAwayIsDropped)
{
    testing_support::TempFolder folder;
    Fill(folder, limits::kListingEntriesPerTurn * 3);
    RecordedAnswer gone(document);
    RecordedAnswer kept(document);
    ASSERT_EQ(List(gone, MethodCode::Get, folder), DispatchResult::Building);
    ASSERT_EQ(List(kept, MethodCode::Get, folder), DispatchResult::Building);
    gone.building.reset();  // as a connection that ends drops its work
    RunUntilFinished(kept, 20);
    EXPECT_EQ(kept.finished, 1);
    EXPECT_EQ(gone.finished, 0);
    EXPECT_TRUE(gone.body.empty());
    EXPECT_EQ(gone.handOvers, 0);
}

}  // namespace
