/*
 * Reads and replaces small files whole. ReadFile opens, fstats and reads in one pass, returning
 * the text together with the identity and permission bits the file had when opened; the bounded
 * form refuses files that are not regular or are too large. ReplaceFile returns the new file's
 * identity, which callers compare with CurrentIdentity to tell whether the file has changed since.
 */
#include "support/file_store.h"

#include "support/files.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

FileIdentity IdentityOf(const struct stat& st)
{
    return {st.st_ino, st.st_size, st.st_mtim};
}

FileIdentity CurrentIdentity(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? IdentityOf(st) : kNoFile;
}

namespace {

constexpr size_t kNoLimit = SIZE_MAX;

FileRead ReadFile(const std::string& path, size_t maxBytes)
{
    FileRead result;
    const bool bounded = maxBytes != kNoLimit;
    // Only bounded reads open non-blocking.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (bounded ? O_NONBLOCK : 0)));
    if (!fd) {
        result.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        return result;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return result;
    result.identity = IdentityOf(st);
    result.mode = st.st_mode & 07777;
    if (bounded && !S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    if (bounded && static_cast<uint64_t>(st.st_size) > maxBytes) {
        result.status = ReadStatus::TooBig;
        return result;
    }
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // A read error drops the identity already taken and leaves the status at Failed.
            result.identity = kNoFile;
            return result;
        }
        // For an unbounded read maxBytes is SIZE_MAX, so this test cannot trip; a bounded file
        // that outgrows the limit after fstat gives TooBig with no text.
        if (static_cast<size_t>(got) > maxBytes - result.text.size()) {  // it grew meanwhile
            result.text.clear();
            result.status = ReadStatus::TooBig;
            return result;
        }
        result.text.append(buffer, static_cast<size_t>(got));
    }
    result.status = ReadStatus::Ok;
    return result;
}

}  // namespace

FileRead ReadWholeFile(const std::string& path)
{
    return ReadFile(path, kNoLimit);
}

FileRead ReadWholeFile(const std::string& path, size_t maxBytes)
{
    return ReadFile(path, maxBytes);
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty() || IsDirectory(folder))
        return true;
    // Starting the search at 1 skips the root's slash. For "a/b/" it makes "a" and then "a/b", and
    // the final slash stops the loop before an empty last part.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos || slash + 1 == folder.size())
            break;
    }
    return IsDirectory(folder);
}

std::optional<FileIdentity> ReplaceFile(const std::string& path, std::string_view text, mode_t mode)
{
    // The temporary lies in the same folder, so the rename stays within one file system.
    std::string temporary = path + ".tmp." + std::to_string(::getpid());
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd)
        return std::nullopt;
    struct stat st;
    // The temporary's stat gives the identity the target will have, since rename keeps the inode,
    // size and mtime.
    bool written = WriteAll(fd.get(), text) && ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &st) == 0;
    fd.reset();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::nullopt;
    }
    // Make the rename itself durable; the new content is already safe.
    UniqueFd folder(::open(std::string(ExtractDirectory(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder)
        ::fsync(folder.get());
    return IdentityOf(st);
}
