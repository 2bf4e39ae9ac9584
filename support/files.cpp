/*
 * Path helpers, most of which work on the text of "/"-separated paths alone. Others ask the
 * kernel: stat-based tests, folder creation, openat2 opens with resolve limits, a descriptor's
 * path read back from /proc/self/fd, and nameless temporary files. No function keeps state, and
 * the string_view results point into the caller's path.
 */
#include "support/files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string& path)
{
    if (IsDirectory(path))
        return true;
    return ::mkdir(path.c_str(), 0755) == 0;
}

bool MakeDirectories(const std::string& path, mode_t mode)
{
    if (path.empty() || IsDirectory(path))
        return true;
    // Trailing slashes are cut before the parent is taken: "/a/b/" gives the parent "/a/", whose
    // own parent "/" ends the recursion, because a parent of one character or none is never made.
    std::string_view parent = ExtractDirectory(std::string_view(path).substr(0, path.find_last_not_of('/') + 1));
    if (parent.size() > 1 && !MakeDirectories(std::string(parent), mode))
        return false;
    // EEXIST with a folder in place means the folder appeared after the check above, which still
    // counts as success.
    return ::mkdir(path.c_str(), mode) == 0 || (errno == EEXIST && IsDirectory(path));
}

std::string_view ExtractFileName(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ExtractDirectory(std::string_view path)
{
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

std::string_view ExtractFileExt(std::string_view path)
{
    std::string_view name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    // Only the final file name is searched: "x.d/readme" has no extension, and "a.tar.gz" gives
    // "gz".
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string JoinPath(std::string_view folder, std::string_view name)
{
    std::string out;
    out.reserve(folder.size() + 1 + name.size());  // one allocation
    out.append(folder);
    // An empty folder gives the name alone, with no leading slash.
    if (!out.empty() && out.back() != '/')
        out.push_back('/');
    out.append(name);
    return out;
}

std::string RealPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

namespace {

UniqueFd OpenAt2(int folder, const std::string& relative, int flags, uint64_t resolve)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = resolve;
    long fd;
    do {
        // openat2 is called through syscall and retried on EINTR; on failure the -1 goes into the
        // returned UniqueFd.
        fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(static_cast<int>(fd));
}

}  // namespace

UniqueFd OpenFollowingLinks(int folder, const std::string& relative, int flags)
{
    return OpenAt2(folder, relative, flags, RESOLVE_NO_MAGICLINKS);
}

UniqueFd OpenBeneathWithoutLinks(int folder, const std::string& relative, int flags)
{
    return OpenAt2(folder, relative, flags, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS);
}

std::string PathOfDescriptor(int fd)
{
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t length = ::readlink(link, target, sizeof target);
    // readlink adds no terminator, so its length is used. A result that fills the whole buffer may
    // be cut short, and a target without a leading "/", such as a pipe or socket, is not a path.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target || target[0] != '/')
        return {};
    std::string path(target, static_cast<size_t>(length));
    // The kernel marks a removed file by a suffix; a name that merely ends
    // so still has its links.
    constexpr std::string_view kRemoved = " (deleted)";
    struct stat st;
    if (path.ends_with(kRemoved) && ::fstat(fd, &st) == 0 && st.st_nlink == 0)
        path.resize(path.size() - kRemoved.size());
    return path;
}

bool IsSameOrInside(std::string_view path, std::string_view folder)
{
    // Trailing slashes are trimmed, but the root stays "/". So "/srv/" matches "/srv/x" but not
    // "/srv2", and "/" matches any absolute path.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    if (!path.starts_with(folder))
        return false;
    return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
}

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

UniqueFd CreateUnnamedFile(const std::string& folder)
{
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // Only EOPNOTSUPP, EISDIR and EINVAL, which kernels and file systems without O_TMPFILE give,
    // lead to the fallback; other errors, such as EACCES, are returned as they are.
    if (fd || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // File systems without unnamed files: a unique name, removed at once.
    std::string name = JoinPath(folder, "kxXXXXXX");
    fd.reset(::mkostemp(name.data(), O_CLOEXEC));
    if (fd)
        ::unlink(name.c_str());
    return fd;
}
