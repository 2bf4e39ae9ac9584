#include "server/core/hit_records.h"

#include "server/engine/http_status.h"
#include "server/engine/request.h"
#include "server/engine/resolve.h"
#include "support/files.h"
#include "support/kx_psz.h"

#include <algorithm>
#include <numeric>

CHitDoc::CHitDoc(const CRequest& request)
    : isProtected(request.authenticated),
      referer(request.HeaderValue("referer")),
      url(request.path),
      lastHit(request.requestTime),
      totalSize(request.bytesSent),
      isProgram(request.folder.kind == FolderKind::Scripts && request.executable.runAsProgram != 0),
      hits(1),
      status(request.status)
{
    if (status == 200 || (status == 0 && isProgram)) {
        isFolder = NamesFolder(request);
        name = ExtractFileName(request.filePath);
        folder = ExtractDirectory(request.filePath);
    } else {
        name = KnownStatusText(status);
        folder = request.path;
    }
    if (status == 401)
        referer = request.remoteHost;
}

int GetHitKind(const CHitDoc& hit)
{
    HitKind kind = HitKind::Other;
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

std::string HitRecords::Key(const CHitDoc& hit)
{
    // The name's length first: a folder (a URL) may hold any byte.
    KX_PSZ key(std::to_string(hit.name.size()) + ":" + hit.name + hit.folder);
    return std::move(key.tolower());
}

HitRecords::Change HitRecords::AddHit(CHitDoc hit)
{
    auto [found, inserted] = index_.try_emplace(Key(hit), records_.size());
    if (inserted) {
        records_.push_back(std::move(hit));
        return {0, true};
    }
    CHitDoc& old = records_[found->second];
    hit.hits += old.hits;
    hit.totalSize += old.totalSize;
    old = std::move(hit);
    return {records_.size() - 1 - found->second, false};
}

std::vector<size_t> HitRecords::Sort(const RowOrder& before)
{
    const size_t count = records_.size();
    std::vector<size_t> order(count);  // new row -> old row
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(row(a), row(b)); });

    std::vector<size_t> newRowOf(count);
    std::vector<CHitDoc> sorted;
    sorted.reserve(count);
    for (size_t newRow = count; newRow-- > 0;) {  // the top row goes last
        sorted.push_back(std::move(records_[count - 1 - order[newRow]]));
        newRowOf[order[newRow]] = newRow;
    }
    records_ = std::move(sorted);
    Reindex();
    return newRowOf;
}

void HitRecords::DeleteRow(size_t row)
{
    if (row >= records_.size())
        return;
    records_.erase(records_.end() - 1 - static_cast<std::ptrdiff_t>(row));
    Reindex();
}

void HitRecords::Clear()
{
    records_.clear();
    index_.clear();
}

void HitRecords::Reindex()
{
    index_.clear();
    for (size_t i = 0; i < records_.size(); ++i)
        index_.emplace(Key(records_[i]), i);
}
