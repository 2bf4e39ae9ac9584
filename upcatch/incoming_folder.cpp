#include "upcatch/incoming_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace upcatch {

namespace {

constexpr mode_t kStoredFileMode = 0666;  // as the umask allows
constexpr int kNewNameFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

IncomingFolder::NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_), fd_(std::move(other.fd_)), temporaryName_(std::move(other.temporaryName_))
{
    other.temporaryName_.clear();
}

IncomingFolder::NewFile::~NewFile()
{
    if (!temporaryName_.empty())
        ::unlinkat(folder_, temporaryName_.c_str(), 0);
}

bool IncomingFolder::NewFile::Write(std::string_view bytes)
{
    return WriteAll(fd_.get(), bytes);
}

std::optional<IncomingFolder> IncomingFolder::Open(const std::string& path)
{
    UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return std::nullopt;
    return IncomingFolder(std::move(folder));
}

std::optional<IncomingFolder::NewFile> IncomingFolder::Create()
{
    if (std::optional<NewFile> file = Create(FileKind::Unnamed))
        return file;
    return Create(FileKind::HiddenName);
}

// A hidden name, so that listings do not show it, and one of this process
// so that concurrent uploads never meet.
std::optional<IncomingFolder::NewFile> IncomingFolder::Create(FileKind kind)
{
    if (kind == FileKind::Unnamed) {
        UniqueFd fd(::openat(folder_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kStoredFileMode));
        if (!fd)
            return std::nullopt;
        return NewFile(folder_.get(), std::move(fd), {});
    }
    const std::string prefix = ".upcatch-" + std::to_string(::getpid()) + "-";
    for (unsigned serial = 0;; ++serial) {
        std::string name = prefix + std::to_string(serial);
        UniqueFd fd(::openat(folder_.get(), name.c_str(), kNewNameFlags, kStoredFileMode));
        if (fd)
            return NewFile(folder_.get(), std::move(fd), std::move(name));
        if (errno != EEXIST)
            return std::nullopt;
    }
}

std::optional<std::string> IncomingFolder::Name(NewFile& file, const NameParts& name)
{
    // A named file is closed first: some network file systems report a
    // failed write only then.
    const bool named = !file.temporaryName_.empty();
    if (named && file.fd_ && ::close(file.fd_.release()) != 0)
        return std::nullopt;
    for (unsigned counter = 0;; ++counter) {
        std::string candidate = CandidateName(name, counter);
        if (candidate.size() > kMaxNameBytes) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        if (named ? RenameNamed(file, candidate) : LinkUnnamed(file, candidate))
            return candidate;
        if (errno != EEXIST)
            return std::nullopt;
    }
}

bool IncomingFolder::LinkUnnamed(NewFile& file, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd_.get());
    return ::linkat(AT_FDCWD, self.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The name is taken by an empty file first, which the rename then replaces
// at once: a plain rename would replace a file that exists.
bool IncomingFolder::RenameNamed(NewFile& file, const std::string& name)
{
    UniqueFd reserved(::openat(folder_.get(), name.c_str(), kNewNameFlags, kStoredFileMode));
    if (!reserved)
        return false;
    if (::renameat(folder_.get(), file.temporaryName_.c_str(), folder_.get(), name.c_str()) != 0) {
        int error = errno;
        ::unlinkat(folder_.get(), name.c_str(), 0);
        errno = error == EEXIST ? EIO : error;  // EEXIST would mean "try the next name"
        return false;
    }
    file.temporaryName_.clear();
    return true;
}

void IncomingFolder::Remove(const std::string& name)
{
    ::unlinkat(folder_.get(), name.c_str(), 0);
}

}  // namespace upcatch
