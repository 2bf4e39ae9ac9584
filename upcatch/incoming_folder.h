// The folder uploads are stored in. A file is written there without a name
// of its own and given one only when it is whole, the first of its
// candidate names that is free at that moment: no name ever shows part of
// a file, and a name that exists is never written over.
#pragma once

#include "support/unique_fd.h"
#include "upcatch/upload_rules.h"

#include <optional>
#include <string>
#include <string_view>

namespace upcatch {

class IncomingFolder {
public:
    // A file being written into the folder: unnamed, or, on file systems
    // that have no unnamed files, under a hidden temporary name. Gone with
    // the object unless it was given a name.
    class NewFile {
    public:
        NewFile(int folder, UniqueFd fd, std::string temporaryName)
            : folder_(folder), fd_(std::move(fd)), temporaryName_(std::move(temporaryName))
        {
        }
        NewFile(NewFile&& other) noexcept;
        NewFile& operator=(NewFile&&) = delete;
        ~NewFile();

        // False on a failed write, with errno set.
        bool Write(std::string_view bytes);

    private:
        friend class IncomingFolder;
        int folder_;
        UniqueFd fd_;
        std::string temporaryName_;  // empty for an unnamed file
    };

    // None when `path` cannot be opened as a folder (errno says why).
    static std::optional<IncomingFolder> Open(const std::string& path);

    enum class FileKind { Unnamed, HiddenName };
    // A new file, unnamed where the file system allows it. None when no
    // file can be made (errno says why).
    std::optional<NewFile> Create();
    // A new file of that kind only.
    std::optional<NewFile> Create(FileKind kind);
    // Gives `file` the first free candidate of `name` (see CandidateName):
    // the name it got, or none with errno set (ENAMETOOLONG when every free
    // candidate is longer than kMaxNameBytes).
    std::optional<std::string> Name(NewFile& file, const NameParts& name);
    // Takes away a name that Name gave.
    void Remove(const std::string& name);

private:
    explicit IncomingFolder(UniqueFd folder) : folder_(std::move(folder)) {}
    bool LinkUnnamed(NewFile& file, const std::string& name);
    bool RenameNamed(NewFile& file, const std::string& name);

    UniqueFd folder_;
};

// write(2) until all of `bytes` is out; false on an error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace upcatch
