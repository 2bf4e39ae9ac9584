// The answer for a folder listing: the head alone for HEAD, the folder read
// at once when small and over several loop turns when big, a listing of one
// piece with its length and a longer one written while it is sent, in the
// form and order asked for; a build whose answer went away left alone.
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

    static DispatchResult List(RecordedAnswer& answer, MethodCode method, const testing_support::TempFolder& folder,
                               std::string_view query = {}, std::string_view accept = {})
    {
        Request& request = answer.request();
        request.methodCode = method;
        request.rawQuery = query;
        if (!accept.empty())
            request.headers["accept"] = accept;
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

    // What was written behind the head and what was generated after it.
    static std::string WholeBody(const RecordedAnswer& answer)
    {
        return answer.body + answer.generatedBody.value_or("");
    }

    static bool Lists(const RecordedAnswer& answer, size_t files)
    {
        const std::string body = WholeBody(answer);
        for (size_t i = 0; i < files; ++i)
            if (body.find("\"/list/f" + std::to_string(i) + "\"") == std::string::npos)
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
    EXPECT_EQ(answer.HeaderNames(), (std::vector<std::string>{"Expires", "Content-Type", "Vary"}));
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
        EXPECT_EQ(answer.HeaderNames(),
                  (std::vector<std::string>{"Expires", "Content-Type", "Vary", "Content-Length"}));
        EXPECT_EQ(answer.contentLength, answer.body.size());
        EXPECT_TRUE(Lists(answer, c.files));
        EXPECT_EQ(answer.handOvers, 1);
    }
}

// Past one piece, the head ends without a length and the rest of the page
// follows as it is sent; the connection hands the request over at its end.
TEST_F(Listing, ALongListingIsWrittenWhileItIsSent)
{
    testing_support::TempFolder folder;
    const size_t files = limits::kListingPieceBytes / 50;
    Fill(folder, files);
    RecordedAnswer answer(document);
    ASSERT_EQ(List(answer, MethodCode::Get, folder), DispatchResult::Building);
    RunUntilFinished(answer, files);
    EXPECT_EQ(answer.finished, 1);
    EXPECT_TRUE(answer.headEnded);
    EXPECT_FALSE(answer.contentLength);
    EXPECT_GE(answer.body.size(), limits::kListingPieceBytes);
    ASSERT_TRUE(answer.generatedBody);
    EXPECT_TRUE(answer.generatedBody->ends_with("</pre></body></html>\n\r\n"));
    EXPECT_TRUE(Lists(answer, files));
    EXPECT_EQ(answer.handOvers, 0);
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

// The form follows the query, else the Accept header; the order the query,
// except on the classic page, which is always by name.
TEST_F(Listing, FormAndOrderAsAsked)
{
    struct Case {
        ListingStyle style;
        const char* query;
        const char* accept;
        const char* type;
        const char* start;
        bool byNameUp;  // f0 before f1, else f1 before f0
    } cases[] = {
        {ListingStyle::Classic, "", "", "text/html; charset=utf-8", "<html>", true},
        {ListingStyle::Classic, "C=N;O=D", "", "text/html; charset=utf-8", "<html>", true},
        {ListingStyle::Modern, "", "", "text/html; charset=utf-8", "<!DOCTYPE html>", true},
        {ListingStyle::Modern, "C=N;O=D", "", "text/html; charset=utf-8", "<!DOCTYPE html>", false},
        {ListingStyle::Modern, "C=bad;O=bad", "", "text/html; charset=utf-8", "<!DOCTYPE html>", true},
        {ListingStyle::Classic, "format=json", "", "application/json", "{\"path\":\"/list/\"", true},
        {ListingStyle::Classic, "C=N;O=D", "application/json", "application/json", "{", false},
        {ListingStyle::Modern, "format=html", "application/json", "text/html; charset=utf-8", "<!DOCTYPE", true},
        {ListingStyle::Modern, "", "text/html,*/*;q=0.8", "text/html; charset=utf-8", "<!DOCTYPE", true},
    };
    testing_support::TempFolder folder;
    Fill(folder, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + c.accept);
        document.listing.style = c.style;
        RecordedAnswer answer(document);
        ASSERT_EQ(List(answer, MethodCode::Get, folder, c.query, c.accept), DispatchResult::Answered);
        EXPECT_EQ(answer.Header("Content-Type"), c.type);
        EXPECT_EQ(answer.Header("Vary"), "Accept");
        EXPECT_EQ(answer.contentLength, answer.body.size());
        const std::string listing = WholeBody(answer);
        EXPECT_TRUE(listing.starts_with(c.start)) << listing.substr(0, 80);
        size_t f0 = listing.find("/list/f0"), f1 = listing.find("/list/f1");
        ASSERT_NE(f0, std::string::npos);
        ASSERT_NE(f1, std::string::npos);
        EXPECT_EQ(f0 < f1, c.byNameUp);
    }
}

}  // namespace
