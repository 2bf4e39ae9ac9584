// The request ledger: requests wait until their connection ends, are then
// logged (while logging is on) and become hits, and the hits join the hit
// records in batches a moment apart. A clock the test moves by hand decides
// when the next batch is due.
#include "server/core/request_ledger.h"

#include "server/engine/request.h"
#include "support/event_loop.h"
#include "tests/server/engine/fake_context.h"
#include "tests/temp_profile.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing_support::ReadText;
using testing_support::TempFolder;

namespace {

class RequestLedgerTest : public ::testing::Test {
protected:
    RequestLedgerTest() { settings.enableFileLogging = true; }

    std::shared_ptr<Request> Add(const std::string& path, bool connectionGone)
    {
        auto request = std::make_shared<Request>(context);
        request->path = path;
        request->status = 404;
        request->bytesSent = 100;
        request->connectionGone = connectionGone;
        ledger.Add(request);
        return request;
    }

    // Every line logged, the header lines left out.
    std::vector<std::string> LoggedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : std::filesystem::directory_iterator(logs.path())) {
            std::string text = ReadText(entry.path());
            for (size_t at = text.find(" /"); at != std::string::npos; at = text.find(" /", at + 1))
                paths.push_back(text.substr(at + 1, text.find_first_of(" ?", at + 1) - at - 1));
        }
        return paths;
    }

    // Turns the loop until the records hold `rows`, or a generous while has passed.
    void RunUntilRows(size_t rows)
    {
        for (int turn = 0; turn < 200 && ledger.hitRecords().size() < rows; ++turn)
            loop.RunOnce(50);
    }

    TempProfile profile;  // what the ledger reads of the settings comes from here
    FakeContext context;
    TempFolder logs;
    EventLoop loop;
    ServerSettings settings;
    int64_t nowMs = 1'000'000;
    RequestLedger ledger{loop, settings, logs.path() + "/", [this] { return nowMs; }};
};

}  // namespace

TEST_F(RequestLedgerTest, RequestsWaitForTheirConnectionThenAreLoggedAndRecordedOnce)
{
    auto live = Add("/live", false);
    Add("/first", true);
    Add("/second", true);
    EXPECT_EQ(ledger.Settle(), 2u);
    EXPECT_EQ(ledger.waiting(), 1u);
    EXPECT_EQ(LoggedPaths(), (std::vector<std::string>{"/first", "/second"}));
    ASSERT_EQ(ledger.hitRecords().size(), 2u);
    EXPECT_EQ(ledger.hitRecords().row(0).folder, "/second");

    // A request whose connection still runs is looked at again, and only
    // logged once it has ended.
    EXPECT_EQ(ledger.Settle(), 0u);
    EXPECT_EQ(ledger.waiting(), 1u);
    live->connectionGone = true;
    nowMs += RequestLedger::kHitBatchMs;
    EXPECT_EQ(ledger.Settle(), 1u);
    EXPECT_EQ(ledger.waiting(), 0u);
    EXPECT_EQ(LoggedPaths(), (std::vector<std::string>{"/first", "/second", "/live"}));
    EXPECT_EQ(ledger.hitRecords().size(), 3u);
    EXPECT_EQ(ledger.Settle(), 0u);
    EXPECT_EQ(LoggedPaths().size(), 3u);
}

TEST_F(RequestLedgerTest, NothingIsLoggedWhileLoggingIsOffButHitsAreStillRecorded)
{
    settings.enableFileLogging = false;
    Add("/quiet", true);
    EXPECT_EQ(ledger.Settle(), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(logs.path()));
    EXPECT_EQ(ledger.hitRecords().size(), 1u);

    // Switched on while running: the next request is logged.
    settings.enableFileLogging = true;
    nowMs += RequestLedger::kHitBatchMs;
    Add("/heard", true);
    ledger.Settle();
    EXPECT_EQ(LoggedPaths(), std::vector<std::string>{"/heard"});
}

// The first batch goes in at once; hits finished within the batch interval
// after it wait and go in together when the interval is over, whether the
// loop's timer or the next settling comes first.
TEST_F(RequestLedgerTest, HitsWithinTheIntervalJoinTheRecordsTogetherOnceItIsOver)
{
    Add("/a", true);
    ledger.Settle();
    EXPECT_EQ(ledger.hitRecords().size(), 1u);

    nowMs += RequestLedger::kHitBatchMs - 1;
    Add("/b", true);
    ledger.Settle();
    Add("/c", true);
    ledger.Settle();
    EXPECT_EQ(ledger.hitRecords().size(), 1u) << "merged before the interval was over";
    // Logged at once all the same: only the display waits.
    EXPECT_EQ(LoggedPaths(), (std::vector<std::string>{"/a", "/b", "/c"}));

    // The timer fires on the loop's clock; the ledger's still says too early.
    loop.RunOnce(50);
    loop.RunOnce(50);
    EXPECT_EQ(ledger.hitRecords().size(), 1u);

    nowMs += 1;
    RunUntilRows(3);
    ASSERT_EQ(ledger.hitRecords().size(), 3u);
    EXPECT_EQ(ledger.hitRecords().row(0).folder, "/c");

    // Over the interval since that batch: the next one goes in at once.
    nowMs += RequestLedger::kHitBatchMs;
    Add("/d", true);
    ledger.Settle();
    EXPECT_EQ(ledger.hitRecords().size(), 4u);
}

TEST_F(RequestLedgerTest, OneSettlingLooksAtABatchOfRequestsAtMost)
{
    const size_t count = RequestLedger::kSettleBatch + 10;
    settings.enableFileLogging = false;
    for (size_t i = 0; i < count; ++i)
        Add("/" + std::to_string(i), true);
    EXPECT_EQ(ledger.Settle(), RequestLedger::kSettleBatch);
    EXPECT_EQ(ledger.waiting(), 10u);
    EXPECT_EQ(ledger.Settle(), 10u);
    EXPECT_EQ(ledger.waiting(), 0u);
}

// At the shutdown every connection has ended: the requests still waiting
// are logged, and hits waiting for their batch are dropped with the
// display they were for.
TEST_F(RequestLedgerTest, CloseLogsTheRequestsStillWaitingAndDropsTheNextBatch)
{
    Add("/shown", true);
    ledger.Settle();
    Add("/pending", true);
    ledger.Settle();
    auto cutOff = Add("/cut-off", false);
    ledger.Close();
    EXPECT_EQ(ledger.waiting(), 0u);
    EXPECT_EQ(cutOff.use_count(), 1);
    EXPECT_EQ(LoggedPaths(), (std::vector<std::string>{"/shown", "/pending", "/cut-off"}));

    nowMs += RequestLedger::kHitBatchMs;
    loop.RunOnce(RequestLedger::kHitBatchMs * 2);
    EXPECT_EQ(ledger.hitRecords().size(), 1u);
}
