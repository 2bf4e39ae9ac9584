#include "support/process_lock.h"

#include "support/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A note is a few lines; anything longer is not ours.
constexpr size_t kMaxNoteBytes = 4096;

std::string ReadNote(int fd)
{
    std::string note(kMaxNoteBytes, '\0');
    ssize_t got;
    do {
        got = ::pread(fd, note.data(), note.size(), 0);
    } while (got < 0 && errno == EINTR);
    note.resize(got > 0 ? size_t(got) : 0);
    return note;
}

}  // namespace

ProcessLock::Attempt ProcessLock::Take(const std::string& path)
{
    // O_NOFOLLOW: a link planted in the profile must not lead the write elsewhere.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
    if (!file)
        return {Outcome::Failed, {}, errno};
    int locked;
    do {
        locked = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK)
            return {Outcome::HeldElsewhere, ReadNote(file.get()), 0};
        return {Outcome::Failed, {}, errno};
    }
    fd_ = std::move(file);
    return {Outcome::Taken, {}, 0};
}

// Written over the old note, then cut to length: a reader never meets an
// empty file while a longer note replaces a shorter one.
bool ProcessLock::WriteNote(std::string_view note)
{
    if (!fd_)
        return false;
    size_t done = 0;
    while (done < note.size()) {
        ssize_t wrote = ::pwrite(fd_.get(), note.data() + done, note.size() - done, off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return ::ftruncate(fd_.get(), off_t(note.size())) == 0;
}
