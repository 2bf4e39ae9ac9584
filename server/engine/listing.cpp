#include "server/engine/listing.h"

#include "server/engine/answer.h"
#include "server/engine/content_coding.h"
#include "server/engine/folder_archive.h"
#include "server/engine/gzip_body.h"
#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "server/engine/listing_json.h"
#include "server/engine/listing_page.h"
#include "server/engine/listing_query.h"
#include "server/engine/listing_reader.h"
#include "server/engine/listing_stream.h"
#include "server/engine/modern_listing_page.h"
#include "server/engine/refused_folders.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "server/engine/site_map.h"
#include "support/event_loop.h"

#include <ctime>
#include <deque>
#include <memory>
#include <string>

namespace {

// A listing compressed is written while it is sent, its length unknown.
enum class ListingCoding { Identity, Gzip };

// Browsers may keep a listing this long.
constexpr time_t kListingLifetimeSeconds = 300;

// A listing whose folder is still being read. The answer owns it; the
// queue below holds it weakly and finds it gone if the answer went away.
class ListingJob {
public:
    ListingJob(Answer& answer, ListingReader reader, ListingOrder order, std::unique_ptr<ListingRenderer> renderer,
               ListingCoding coding)
        : answer_(answer), reader_(std::move(reader)), order_(order), renderer_(std::move(renderer)), coding_(coding)
    {
    }

    EventLoop& loop() const { return answer_.loop(); }

    // Reads one slice; once the folder is read whole, its sorted entries
    // end the head and follow it.
    bool Step()
    {
        if (!reader_.Step(limits::kListingEntriesPerTurn))
            return false;
        ListingEntries entries = std::move(reader_.entries());
        entries.Sort(order_);
        WriteBody(
            std::make_unique<ListingStream>(std::move(entries), std::move(renderer_), limits::kListingPieceBytes));
        return true;
    }

    void Finish() { answer_.FinishBuilding(); }

private:
    // A listing of one piece goes out with its length, so that any client
    // may keep the connection; a longer one is written while it is sent.
    void WriteBody(std::unique_ptr<ListingStream> stream)
    {
        if (coding_ == ListingCoding::Gzip) {
            answer_.EndHead();
            answer_.AttachGeneratedBody(std::make_unique<GzipBody>(std::move(stream)));
            return;
        }
        const std::string first(stream->NextPiece());
        const std::string_view second = stream->NextPiece();
        if (second.empty()) {
            answer_.WriteContentLength(first.size());
            answer_.EndHead();
            answer_.Append(first);
            answer_.HandOver();
            return;
        }
        answer_.EndHead();
        answer_.Append(first);
        answer_.Append(second);
        answer_.AttachGeneratedBody(std::move(stream));
    }

    Answer& answer_;
    ListingReader reader_;
    ListingOrder order_;
    std::unique_ptr<ListingRenderer> renderer_;
    ListingCoding coding_;
};

// Listings being read take turns: one slice of one listing per loop turn,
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

// The classic page is always by name; the others as the visitor asks.
std::unique_ptr<ListingRenderer> RendererFor(ListingForm form, ListingSettings& settings, std::string_view requestPath,
                                             ListingOrder order)
{
    if (form == ListingForm::Json)
        return std::make_unique<ListingJson>(requestPath);
    if (settings.style == ListingStyle::Modern)
        return std::make_unique<ModernListingPage>(
            std::move(settings.decor), requestPath, order,
            settings.offersFolderDownload ? FolderDownload::Offered : FolderDownload::NotOffered);
    return std::make_unique<ClassicListingPage>(std::move(settings.decor), requestPath);
}

// With folder downloads turned off the archive is refused outright, so
// that a tool asking for one never takes a page for it.
DispatchResult ServeArchive(Answer& answer, UniqueFd folder)
{
    const ListingSettings settings = answer.document().Listing();
    if (!settings.offersFolderDownload) {
        answer.WriteStatusAnswer(403);
        answer.HandOver();
        return DispatchResult::Answered;
    }
    return ServeFolderArchive(answer, std::move(folder), HiddenFrom(settings));
}

ListingOrder OrderFor(ListingForm form, ListingStyle style, const ListingQuery& query)
{
    return form == ListingForm::Html && style == ListingStyle::Classic ? ListingOrder{} : query.order;
}

}  // namespace

DispatchResult ServeListing(Answer& answer, UniqueFd folder)
{
    Request& request = answer.request();
    const ListingQuery query = ParseListingQuery(request.rawQuery);
    if (query.archive)
        return ServeArchive(answer, std::move(folder));
    const ListingForm form = ChooseListingForm(query, request.HeaderValue("accept"));
    answer.WriteStatusLine(200);
    answer.WriteHeader("Expires", HttpDate(std::time(nullptr) + kListingLifetimeSeconds));
    answer.WriteHeader("Content-Type", form == ListingForm::Json ? "application/json" : "text/html; charset=utf-8");
    // The same address answers HTML or JSON as the Accept header asks, and
    // compressed or not as Accept-Encoding does.
    const bool compresses = answer.document().Site().CompressesText();
    const ListingCoding coding = compresses && AcceptsGzip(request.HeaderValue("accept-encoding"))
                                     ? ListingCoding::Gzip
                                     : ListingCoding::Identity;
    answer.WriteHeader("Vary", compresses ? "Accept, Accept-Encoding" : "Accept");
    if (coding == ListingCoding::Gzip)
        answer.WriteHeader("Content-Encoding", "gzip");
    if (request.isHead()) {
        answer.EndHead();
        answer.HandOver();
        return DispatchResult::Answered;
    }
    ListingSettings settings = answer.document().Listing();
    const ListingOrder order = OrderFor(form, settings.style, query);
    ListingReader reader(request.filePath, folder, HiddenFrom(settings), settings.hiddenNames);
    std::unique_ptr<ListingRenderer> renderer = RendererFor(form, settings, request.path, order);
    auto job = std::make_shared<ListingJob>(answer, std::move(reader), order, std::move(renderer), coding);
    if (job->Step())
        return DispatchResult::Answered;
    ListingQueue::Add(job);
    answer.BuildLater(std::move(job));
    return DispatchResult::Building;
}
