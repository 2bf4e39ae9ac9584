#include "server/engine/folder_archive.h"

#include "server/engine/answer.h"
#include "server/engine/content_disposition.h"
#include "server/engine/limits.h"
#include "server/engine/request.h"
#include "server/engine/resolve.h"
#include "support/folder_walk.h"
#include "support/zip_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The folder's own name on disk: the last name of its path, which ends in "/".
std::string FolderName(std::string_view folderPath)
{
    while (folderPath.ends_with('/'))
        folderPath.remove_suffix(1);
    std::string_view name = folderPath.substr(folderPath.rfind('/') + 1);
    return name.empty() ? std::string("folder") : std::string(name);
}

class FolderArchive : public GeneratedBody {
public:
    FolderArchive(const Request& request, UniqueFd folder, HiddenFolders hidden)
        : visitor_(SameVisitorRequest(request, request.path)),
          hidden_(std::move(hidden)),
          top_(FolderName(request.filePath) + "/"),
          topFolder_(std::move(folder)),
          walk_(topFolder_, [this](std::string_view path, const struct stat& info, int) { return Admits(path, info); }),
          zip_([this] { return NextEntry(); }),
          piece_(limits::kArchivePieceBytes)
    {
    }

    std::string_view NextPiece() override
    {
        if (ended_)
            return {};
        ZipStream::Filled filled = zip_.Fill(piece_);
        ended_ = filled.state != ZipStream::State::More;
        failed_ = filled.state == ZipStream::State::Failed;
        if (failed_)
            return {};
        return {piece_.data(), filled.bytes};
    }

    bool Failed() const override { return failed_; }

private:
    // The folder itself first, so that the archive unpacks into a folder of
    // its name, and so that an empty folder still gives one.
    std::optional<ZipEntry> NextEntry()
    {
        if (topFolder_) {
            UniqueFd top = std::move(topFolder_);
            return ZipEntry{top_.substr(0, top_.size() - 1), std::move(top)};
        }
        while (std::optional<FolderWalk::Entry> entry = walk_.Next()) {
            if (S_ISDIR(entry->info.st_mode))
                return ZipEntry{top_ + entry->path, std::move(entry->fd)};
            if (admittedFile_)
                return ZipEntry{top_ + entry->path, std::move(admittedFile_)};
        }
        return std::nullopt;
    }

    // Judged by name as a request for it would be. A file's answer is what
    // goes into the archive: what was judged is what is sent.
    bool Admits(std::string_view path, const struct stat& info)
    {
        admittedFile_.reset();
        const bool isFolder = S_ISDIR(info.st_mode);
        Request probe = SameVisitorRequest(visitor_, visitor_.path + std::string(path) + (isFolder ? "/" : ""));
        Resolution resolution = ResolveOnServer(probe);
        if (resolution.status != 200 || NamesFolder(probe) != isFolder)
            return false;
        if (isFolder)
            return !hidden_.Hides(probe.filePath);
        if (probe.executable.runAsProgram || !resolution.target)
            return false;  // a page that runs is sent as its output, never as its source
        admittedFile_ = std::move(resolution.target);
        return true;
    }

    // What of the request the entries are judged by: its path (ending in
    // "/") and its credentials' verdict.
    Request visitor_;
    HiddenFolders hidden_;
    std::string top_;        // the archive's top folder, ending in "/"
    UniqueFd topFolder_;     // until its entry is made
    UniqueFd admittedFile_;  // the last file admitted, as resolution opened it
    FolderWalk walk_;
    ZipStream zip_;
    std::vector<char> piece_;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace

DispatchResult ServeFolderArchive(Answer& answer, UniqueFd folder, HiddenFolders hidden)
{
    Request& request = answer.request();
    answer.WriteStatusLine(200);
    answer.WriteHeader("Content-Type", "application/zip");
    answer.WriteHeader("Content-Disposition", AttachmentDisposition(FolderName(request.filePath) + ".zip"));
    answer.EndHead();
    if (request.isHead()) {
        answer.HandOver();
        return DispatchResult::Answered;
    }
    answer.AttachGeneratedBody(std::make_unique<FolderArchive>(request, std::move(folder), std::move(hidden)));
    return DispatchResult::Answered;
}
