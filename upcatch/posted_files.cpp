/*
 * Collects the file parts of one multipart post as a MultipartReader::Parts receiver. Begin reads
 * each part's disposition line to decide whether the part is a file, Content writes its bytes into
 * a nameless file made in the Incoming folder, and End closes the part. Any refusal is recorded
 * through Fail and answered as false. Once the post is whole, Store names every pending file in
 * arrival order, or removes the names already given if one fails.
 */
#include "upcatch/posted_files.h"

#include <cerrno>

namespace upcatch {

bool PostedFiles::Fail(UploadFailure failure, std::string fileName)
{
    failure_ = {failure, std::move(fileName)};
    return false;
}

bool PostedFiles::Begin(std::string_view disposition)
{
    // Cleared first so that the Content of a non-file part is passed over.
    writing_ = false;
    std::optional<std::string> clientPath = ClientPath(disposition);
    // Other fields, and a file field left empty, bring nothing to store.
    if (!clientPath || clientPath->empty())
        return true;
    std::optional<std::string> baseName = StoredBaseName(*clientPath);
    if (!baseName)
        return Fail(UploadFailure::RefusedName, *clientPath);
    // Checked before the new file is made, and each Begin adds at most one file, so equality marks
    // the limit.
    if (files_.size() == kMaxFilesPerPost)
        return Fail(UploadFailure::TooManyFiles);
    if (!folder_)
        folder_ = IncomingFolder::Open(folderPath_);
    if (!folder_)
        return Fail(UploadFailure::NoIncoming);
    std::optional<IncomingFolder::NewFile> file = folder_->Create();
    if (!file)
        return Fail(WriteFailure(errno), *baseName);
    files_.push_back({std::move(*baseName), std::move(*file)});
    writing_ = true;
    return true;
}

bool PostedFiles::Content(std::string_view bytes)
{
    if (writing_ && !files_.back().file.Write(bytes))
        return Fail(WriteFailure(errno), files_.back().sentName);
    return true;
}

bool PostedFiles::End()
{
    writing_ = false;
    return true;
}

std::optional<FailedUpload> PostedFiles::Store(std::vector<StoredFile>& stored)
{
    stored.clear();
    if (files_.empty())
        return FailedUpload{UploadFailure::NoFile, {}};
    for (Pending& pending : files_) {
        std::optional<std::string> name = folder_->Name(pending.file, SplitName(pending.sentName));
        if (!name) {
            UploadFailure failure = errno == ENAMETOOLONG ? UploadFailure::RefusedName : WriteFailure(errno);
            for (const StoredFile& file : stored)
                folder_->Remove(file.stored);
            stored.clear();
            return FailedUpload{failure, pending.sentName};
        }
        stored.push_back({pending.sentName, std::move(*name)});
    }
    return std::nullopt;
}

}  // namespace upcatch
