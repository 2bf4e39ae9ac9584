// The files of one post as its parts arrive: each file written into the
// Incoming folder as its content comes, other fields passed over, and every
// file given its name only once the whole post has arrived, so that a post
// that fails anywhere leaves no name behind.
#pragma once

#include "upcatch/incoming_folder.h"
#include "upcatch/multipart_reader.h"
#include "upcatch/upload_answer.h"

#include <optional>
#include <string>
#include <vector>

namespace upcatch {

class PostedFiles : public MultipartReader::Parts {
public:
    // The folder is opened when the first file arrives.
    explicit PostedFiles(std::string folderPath) : folderPath_(std::move(folderPath)) {}

    bool Begin(std::string_view disposition) override;
    bool Content(std::string_view bytes) override;
    bool End() override;
    // Why the last call answered false.
    const FailedUpload& failure() const { return failure_; }

    // Names every file, in the order they came, and says under which names;
    // or why not, and then no file keeps a name.
    std::optional<FailedUpload> Store(std::vector<StoredFile>& stored);

private:
    struct Pending {
        std::string sentName;
        IncomingFolder::NewFile file;
    };
    bool Fail(UploadFailure failure, std::string fileName = {});

    std::string folderPath_;
    std::optional<IncomingFolder> folder_;  // outlives the files made in it
    std::vector<Pending> files_;
    bool writing_ = false;  // the present part is a file's
    FailedUpload failure_;
};

}  // namespace upcatch
