/*
 * Reads a folder's entries through a directory stream opened from the given folder descriptor, a
 * bounded number per Step call. It keeps in ListingEntries only the entries that pass AddEntry's
 * name, kind and hidden-folder tests.
 */
#include "server/engine/listing_reader.h"

#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The entries of the folder opened as a place; nothing when it cannot be
// read.
DIR* OpenEntries(const UniqueFd& place)
{
    // Opening "." relative to the place gives a readable descriptor even from one opened only as a
    // path. fdopendir owns it on success, so it is released here; on failure UniqueFd closes it.
    UniqueFd readable(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = readable ? ::fdopendir(readable.get()) : nullptr;
    if (entries)
        readable.release();
    return entries;
}

bool IsHiddenName(std::string_view name, HiddenNames hiddenNames)
{
    return hiddenNames == HiddenNames::Hide && name.starts_with('.') && name != "..";
}

bool IsShownKind(mode_t mode)
{
    // Devices, sockets and pipes are the system's, not the site's.
    return S_ISREG(mode) || S_ISDIR(mode);
}

}  // namespace

bool HiddenFolders::Hides(std::string_view folderPath) const
{
    for (const std::string& folder : exact)
        if (folder == folderPath)
            return true;
    // A guarded folder hides every folder its path begins with: "/a/b/" hides "/a/" and "/a/b/".
    for (const std::string& folder : guarded)
        if (folder.starts_with(folderPath))
            return true;
    return false;
}

ListingReader::ListingReader(const std::string& folder, const UniqueFd& place, HiddenFolders hidden,
                             HiddenNames hiddenNames)
    : folder_(folder), hidden_(std::move(hidden)), dir_(OpenEntries(place)), hiddenNames_(hiddenNames)
{
}

bool ListingReader::Step(size_t maxEntries)
{
    for (size_t read = 0; dir_ && read < maxEntries; ++read) {
        const dirent* found = ::readdir(dir_.get());
        // Closing the stream at its end makes later calls return true at once.
        if (!found) {
            dir_.reset();
            break;
        }
        AddEntry(*found);
    }
    return !dir_;
}

void ListingReader::AddEntry(const dirent& found)
{
    std::string_view name = found.d_name;
    struct stat st;
    // fstatat without flags follows symbolic links, so a link is shown as what it points to and a
    // broken link is left out.
    if (name == "." || IsHiddenName(name, hiddenNames_) || ::fstatat(::dirfd(dir_.get()), found.d_name, &st, 0) != 0 ||
        !IsShownKind(st.st_mode))
        return;
    const bool isFolder = S_ISDIR(st.st_mode);
    if (isFolder && name != ".." && hidden_.Hides(JoinPath(folder_, name) + "/"))
        return;
    // A folder's own size says nothing to a visitor: folders sort by name.
    entries_.Add({name, isFolder, isFolder ? 0 : uint64_t(st.st_size), st.st_mtim.tv_sec});
}
