/*
 * Keeps each row once as an Entry in rows_, oldest first, so row r counted from the top is
 * rows_[size - 1 - r]. index_ finds an entry by its folded key, and recency_ orders entries by
 * last hit. Each entry carries a sequence number that grows along rows_, so PositionOf can find it
 * by binary search; inserts append with a new number, and Sort renumbers. The limits are kept by
 * dropping from the front of recency_, and the observer hears each change.
 */
#include "server/core/hit_records.h"

#include "server/engine/http_status.h"
#include "server/engine/request.h"
#include "server/engine/resolve.h"
#include "support/files.h"
#include "support/text.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Text from the client, kept whole up to kMaxHitTextBytes; longer text is
// cut before a whole UTF-8 character and ends in the marker.
std::string KeptText(std::string_view text)
{
    // Example: with the 3-byte marker, keep starts at 1021; if byte 1021 is a continuation byte,
    // the cut moves back to its character's lead byte, so the result never passes 1024 bytes.
    if (text.size() <= kMaxHitTextBytes)
        return std::string(text);
    size_t keep = kMaxHitTextBytes - kCutMarker.size();
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80)
        --keep;  // text[keep] continues a character: cut before the character
    return std::string(text.substr(0, keep)) + std::string(kCutMarker);
}

}  // namespace

HitRecord::HitRecord(const Request& request)
    : isProtected(request.authenticated),
      referer(KeptText(request.HeaderValue("referer"))),
      url(KeptText(request.path)),
      lastHit(request.requestTime),
      totalSize(request.bytesSent),
      isProgram(request.folder.kind == FolderKind::Scripts && request.executable.runAsProgram != 0),
      hits(1),
      status(request.status)
{
    // A success, or a program whose status is 0, is recorded by its file. Any other answer is
    // recorded by its status text and URL, so each distinct failing URL gets its own row.
    if (status == 200 || (status == 0 && isProgram)) {
        isFolder = NamesFolder(request);
        name = ExtractFileName(request.filePath);
        folder = ExtractDirectory(request.filePath);
    } else {
        name = KnownStatusText(status);
        folder = url;
    }
    if (status == 401)
        referer = request.remoteHost;
}

int GetHitKind(const HitRecord& hit)
{
    HitKind kind = HitKind::Other;
    // Folder needs hits > 0 as well; for example, a protected folder record gives 1 + 6 = 7.
    if (hit.status == 0 || hit.status == 200) {
        if (hit.isProgram)
            kind = HitKind::Program;
        else if (hit.hits > 0 && hit.isFolder)
            kind = HitKind::Folder;
        else
            kind = HitKind::Document;
    } else if (hit.status >= 300 && hit.status <= 399) {
        kind = HitKind::Redirect;
    } else if (hit.status >= 400 && hit.status <= 599) {
        kind = HitKind::Error;
    }
    return static_cast<int>(kind) + (hit.isProtected ? kProtectedKindOffset : 0);
}

// Without the length, name "ab" in folder "c/" and name "abc" in folder "/" would both give
// "abc/"; with it they are "2:abc/" and "3:abc/". Only ASCII letters are folded.
std::string HitRecords::Key(const HitRecord& hit)
{
    // The name's length first: a folder (a URL) may hold any byte.
    return AsciiLowered(std::to_string(hit.name.size()) + ":" + hit.name + hit.folder);
}

struct HitRecords::Entry {
    HitRecord hit;
    std::string key;
    uint64_t sequence;  // order of insertion: rows_ is sorted by it
    std::list<Entry*>::iterator recency;
};

namespace {
// Stands in while no display is set, so observer_ is never null.
HitRecordsObserver g_noDisplay;
}  // namespace

HitRecords::HitRecords(size_t limit, size_t byteLimit)
    : limit_(limit < 1 ? 1 : limit), byteLimit_(byteLimit), observer_(&g_noDisplay)
{
}

void HitRecords::SetObserver(HitRecordsObserver* observer)
{
    observer_ = observer ? observer : &g_noDisplay;
}

HitRecords::~HitRecords() = default;

HitRecords::Change HitRecords::AddHit(HitRecord hit)
{
    std::string key = Key(hit);
    if (auto found = index_.find(key); found != index_.end()) {
        Entry& entry = *found->second;
        const size_t row = Merge(entry, std::move(hit));
        observer_->RowsChanged(row, row);
        // A longer Referer or URL can take the rows over their bytes.
        DropOverByteLimit();
        // The merged entry is last in recency_, so the drop never takes it, but it can shift the
        // entry's row, hence the fresh position.
        return {rows_.size() - 1 - PositionOf(entry), false};
    }
    Change change{0, true};
    const size_t newBytes = BytesOf(hit);
    // Noted before MakeRoomFor, in the old numbering. A new row bigger than the byte limit empties
    // the rows and is still inserted.
    if (!rows_.empty() && (rows_.size() >= limit_ || bytes_ + newBytes > byteLimit_))
        change.droppedRow = LeastRecentlyHitRow();
    MakeRoomFor(1, newBytes);
    observer_->BeginInsertTop(1);
    InsertTop(std::move(hit), std::move(key));
    observer_->EndInsert();
    return change;
}

void HitRecords::AddHits(std::vector<HitRecord> batch)
{
    // A scratch set with the same limits and no display: repeat targets within the batch merge
    // there, and it drops its own least recently hit rows if the batch alone overflows.
    HitRecords newTargets(limit_, byteLimit_);
    std::optional<std::pair<size_t, size_t>> changed;  // first and last row updated
    for (HitRecord& hit : batch) {
        auto found = index_.find(Key(hit));
        if (found == index_.end()) {
            newTargets.AddHit(std::move(hit));
            continue;
        }
        const size_t row = Merge(*found->second, std::move(hit));
        changed = changed ? std::pair(std::min(changed->first, row), std::max(changed->second, row))
                          : std::pair(row, row);
    }
    // Told before any insertion, while these row numbers still hold.
    if (changed)
        observer_->RowsChanged(changed->first, changed->second);
    if (newTargets.size() == 0) {
        DropOverByteLimit();
        return;
    }
    // Also frees the bytes the merges above may have added.
    MakeRoomFor(newTargets.size(), newTargets.bytes());
    observer_->BeginInsertTop(newTargets.size());
    // Each InsertTop appends, so the batch's newest target ends on top.
    for (std::unique_ptr<Entry>& entry : newTargets.rows_)  // oldest first
        InsertTop(std::move(entry->hit), std::move(entry->key));
    observer_->EndInsert();
}

size_t HitRecords::Merge(Entry& entry, HitRecord hit)
{
    hit.hits += entry.hit.hits;
    hit.totalSize += entry.hit.totalSize;
    bytes_ -= BytesOf(entry.hit);
    bytes_ += BytesOf(hit);
    entry.hit = std::move(hit);
    recency_.splice(recency_.end(), recency_, entry.recency);
    return rows_.size() - 1 - PositionOf(entry);
}

void HitRecords::InsertTop(HitRecord hit, std::string key)
{
    bytes_ += BytesOf(hit);
    auto entry = std::make_unique<Entry>(Entry{std::move(hit), key, nextSequence_++, {}});
    entry->recency = recency_.insert(recency_.end(), entry.get());
    index_.emplace(std::move(key), entry.get());
    rows_.push_back(std::move(entry));
}

size_t HitRecords::LeastRecentlyHitRow() const
{
    // Needs at least one row, since recency_.front() must exist.
    return rows_.size() - 1 - PositionOf(*recency_.front());
}

const HitRecord& HitRecords::row(size_t row) const
{
    return rows_[rows_.size() - 1 - row]->hit;
}

void HitRecords::SetByteLimit(size_t byteLimit)
{
    byteLimit_ = byteLimit;
    if (bytes_ <= byteLimit_)
        return;
    // One reset notice for the whole cut instead of one removal per row, which is why Drop is
    // called directly.
    observer_->BeginReset();
    while (bytes_ > byteLimit_ && rows_.size() > 1)
        Drop(PositionOf(*recency_.front()));
    observer_->EndReset();
}

size_t HitRecords::BytesOf(const HitRecord& hit)
{
    // The entry, its index and recency nodes, and the allocations' headers.
    constexpr size_t kBookkeepingBytes = sizeof(Entry) + 128;
    // Example: name 10, folder 20, Referer 0 and URL 20 bytes cost sizeof(Entry) + 128 + 90 + 20.
    return kBookkeepingBytes + 3 * (hit.name.size() + hit.folder.size()) + hit.referer.size() + hit.url.size();
}

void HitRecords::SetLimit(size_t limit)
{
    limit_ = limit < 1 ? 1 : limit;
    if (rows_.size() <= limit_)
        return;
    observer_->BeginReset();
    while (rows_.size() > limit_)
        Drop(PositionOf(*recency_.front()));
    observer_->EndReset();
}

size_t HitRecords::PositionOf(const Entry& entry) const
{
    auto at = std::lower_bound(
        rows_.begin(), rows_.end(), entry.sequence,
        [](const std::unique_ptr<Entry>& row, uint64_t sequence) { return row->sequence < sequence; });
    return static_cast<size_t>(at - rows_.begin());
}

void HitRecords::Drop(size_t position)
{
    // The entry lives until the vector erase destroys it, so its recency iterator and key are used
    // first.
    Entry& entry = *rows_[position];
    bytes_ -= BytesOf(entry.hit);
    recency_.erase(entry.recency);
    index_.erase(entry.key);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(position));
}

void HitRecords::MakeRoomFor(size_t newRows, size_t newBytes)
{
    // Goes through DeleteRow so the observer hears each removal; once no rows are left, the loop
    // stops even if the new bytes alone exceed the limit.
    while (!rows_.empty() && (rows_.size() + newRows > limit_ || bytes_ + newBytes > byteLimit_))
        DeleteRow(LeastRecentlyHitRow());
}

void HitRecords::DropOverByteLimit()
{
    while (bytes_ > byteLimit_ && rows_.size() > 1)
        DeleteRow(LeastRecentlyHitRow());
}

std::vector<size_t> HitRecords::Sort(const RowOrder& before)
{
    observer_->BeginReorder();
    const size_t count = rows_.size();
    std::vector<size_t> order(count);  // new row -> old row
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(row(a), row(b)); });

    std::vector<size_t> newRowOf(count);
    std::vector<std::unique_ptr<Entry>> sorted;
    sorted.reserve(count);
    // Example: order {2, 0, 1} puts old row 2 on top, pushed last, and gives newRowOf {1, 2, 0}.
    for (size_t newRow = count; newRow-- > 0;) {  // the top row goes last
        sorted.push_back(std::move(rows_[count - 1 - order[newRow]]));
        newRowOf[order[newRow]] = newRow;
    }
    rows_ = std::move(sorted);
    // Rows stay ordered by sequence, so renumber them in their new order.
    for (const std::unique_ptr<Entry>& entry : rows_)
        entry->sequence = nextSequence_++;
    // recency_ and index_ still hold the same entries, so the order of dropping by last hit is
    // unchanged.
    observer_->EndReorder(newRowOf);
    return newRowOf;
}

void HitRecords::DeleteRow(size_t row)
{
    // A row past the end is ignored without any notice.
    if (row >= rows_.size())
        return;
    observer_->BeginRemove(row);
    Drop(rows_.size() - 1 - row);
    observer_->EndRemove();
}

void HitRecords::Clear()
{
    observer_->BeginReset();
    // index_ and recency_ hold pointers into rows_, so all three are emptied together; sequences
    // keep counting on.
    rows_.clear();
    index_.clear();
    recency_.clear();
    bytes_ = 0;
    observer_->EndReset();
}
