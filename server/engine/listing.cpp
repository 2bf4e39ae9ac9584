#include "server/engine/listing.h"

#include "server/engine/answer.h"
#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "server/engine/listing_page.h"
#include "server/engine/refused_folders.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "support/event_loop.h"

#include <ctime>
#include <deque>
#include <memory>

namespace {

// Browsers may keep a listing this long.
constexpr time_t kListingLifetimeSeconds = 300;

// A listing whose page is still being built. The connection owns it; the
// queue below holds it weakly and finds it gone if the connection ended.
class ListingJob {
public:
    ListingJob(Answer& answer, ListingBuilder builder) : answer_(answer), builder_(std::move(builder)) {}

    EventLoop& loop() const { return answer_.loop(); }

    // Reads one slice; once the page is complete its length ends the head
    // and the page follows.
    bool Step()
    {
        if (!builder_.Step(limits::kListingEntriesPerTurn))
            return false;
        answer_.WriteContentLength(builder_.page().size());
        answer_.EndHead();
        answer_.Append(builder_.page());
        answer_.HandOver();
        return true;
    }

    void Finish() { answer_.FinishBuilding(); }

private:
    Answer& answer_;
    ListingBuilder builder_;
};

// Listings being built take turns: one slice of one listing per loop turn,
// so that however many are under way, other clients wait for one slice at
// most. Everything runs on the thread of the program's one loop.
class ListingQueue {
public:
    static void Add(const std::shared_ptr<ListingJob>& job)
    {
        waiting_.push_back(job);
        if (!posted_)
            PostNext(job->loop());
    }

private:
    static void PostNext(EventLoop& loop)
    {
        posted_ = true;
        loop.Post([&loop] { RunOne(loop); });
    }

    static void RunOne(EventLoop& loop)
    {
        posted_ = false;
        if (waiting_.empty())
            return;
        std::shared_ptr<ListingJob> job = waiting_.front().lock();
        waiting_.pop_front();
        if (job && !job->Step())
            waiting_.push_back(job);
        else if (job)
            job->Finish();
        if (!waiting_.empty() && !posted_)
            PostNext(loop);
    }

    static inline std::deque<std::weak_ptr<ListingJob>> waiting_;
    static inline bool posted_ = false;
};

HiddenFolders HiddenFrom(const ListingSettings& settings)
{
    return {{std::string(settings.workingFolder) + "/"}, RefusedFolders::OfThisProcess().folders()};
}

}  // namespace

DispatchResult ServeListing(Answer& answer, UniqueFd folder)
{
    Request& request = answer.request();
    answer.WriteStatusLine(200);
    answer.WriteHeader("Expires", HttpDate(std::time(nullptr) + kListingLifetimeSeconds));
    answer.WriteHeader("Content-Type", "text/html; charset=utf-8");
    if (request.isHead()) {
        answer.EndHead();
        answer.HandOver();
        return DispatchResult::Answered;
    }
    ListingSettings settings = answer.document().Listing();
    auto job = std::make_shared<ListingJob>(answer, ListingBuilder(settings.decor, request.path, request.filePath,
                                                                   folder, HiddenFrom(settings), settings.hiddenNames));
    if (job->Step())
        return DispatchResult::Answered;
    ListingQueue::Add(job);
    answer.BuildLater(std::move(job));
    return DispatchResult::Building;
}
