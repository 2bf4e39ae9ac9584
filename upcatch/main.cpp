// upcatch: the upload receiver, run by the web server as a CGI program from
// the site's scripts folder. It stages the posted body in an unnamed
// temporary file and stores the posted file in "../Incoming" under the
// visitor's own file name, numbered when that name is taken. Stored, it
// answers with a redirection to the site's root; otherwise with an error
// status and a short page saying why. Nothing partial is left behind either
// way, and the exit status is 0.
#include "support/unique_fd.h"
#include "upcatch/upload_rules.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

using namespace upcatch;

namespace {

constexpr size_t kReceiveBytes = 16384;
constexpr int kIdleTimeoutMs = 20000;
constexpr size_t kCopyBytes = 64 * 1024;

bool WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The staging file: named with the "KX_" prefix in the temporary folder
// and unlinked at once, so that no way out of the run can leave it there.
UniqueFd OpenStagingFile()
{
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/KX_XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd)
        ::unlink(name.c_str());
    return fd;
}

// Stages the body from standard input. Input is never read blindly: the
// receiver waits until it is readable, asks how many bytes wait, and reads
// at most kReceiveBytes of them. Readable with none waiting is the end of
// input; 20 seconds without data ends the wait. Nothing when the announced
// length has arrived, else why not.
std::optional<UploadFailure> ReceiveBody(int staging, uint32_t length)
{
    uint64_t received = 0;
    char buffer[kReceiveBytes];
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&input, 1, kIdleTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        int waiting = 0;
        if (ready <= 0 || ::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0)
            break;
        ssize_t got = ::read(STDIN_FILENO, buffer, std::min<size_t>(size_t(waiting), sizeof buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (!WriteAll(staging, buffer, static_cast<size_t>(got)))
            return WriteFailure(errno);
        received += static_cast<uint64_t>(got);
        if (received >= length)
            break;
    }
    if (received < length)
        return UploadFailure::Truncated;
    return std::nullopt;
}

// Whole lines of the staged body, from its start.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // The next line without its line end; false at the end of the file or
    // when the line, line end included, is longer than maxBytes.
    bool Next(size_t maxBytes, std::string& line)
    {
        for (;;) {
            size_t newline = buffered_.find('\n');
            if (newline != std::string::npos) {
                if (newline + 1 > maxBytes)
                    return false;
                line = buffered_.substr(0, newline);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                buffered_.erase(0, newline + 1);
                consumed_ += newline + 1;
                return true;
            }
            if (buffered_.size() > maxBytes || !Fill())
                return false;
        }
    }
    // Bytes of the file taken as lines so far.
    off_t consumed() const { return static_cast<off_t>(consumed_); }

private:
    bool Fill()
    {
        char chunk[4096];
        ssize_t got = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(consumed_ + buffered_.size()));
        if (got <= 0)
            return false;
        buffered_.append(chunk, static_cast<size_t>(got));
        return true;
    }

    int fd_;
    std::string buffered_;
    size_t consumed_ = 0;
};

// Nothing when the file was stored, else why not.
using StoreResult = std::optional<UploadFailure>;

// What the part header says about the file.
struct FilePart {
    NameParts name;
    off_t begin = 0;  // first byte of the file in the staged body
    off_t end = 0;    // one past its last byte
};

std::optional<UploadFailure> ReadFilePart(int staging, FilePart& part)
{
    LineReader reader(staging);
    std::string delimiter;
    std::string disposition;
    std::string skipped;
    if (!reader.Next(kMaxBoundaryLineBytes, delimiter) || !reader.Next(kMaxHeaderLineBytes, disposition))
        return UploadFailure::Unreadable;
    std::optional<std::string> clientPath = ClientPath(disposition);
    // Browsers send an empty name when no file was chosen.
    if (!clientPath || clientPath->empty())
        return UploadFailure::NoFile;
    std::optional<std::string> baseName = StoredBaseName(*clientPath);
    if (!baseName)
        return UploadFailure::RefusedName;
    // The part's Content-Type line and the empty line that ends its header.
    if (!reader.Next(kMaxHeaderLineBytes, skipped) || !reader.Next(kMaxHeaderLineBytes, skipped))
        return UploadFailure::Unreadable;

    struct stat st;
    if (::fstat(staging, &st) != 0)
        return UploadFailure::WriteFailed;
    part.name = SplitName(*baseName);
    part.begin = reader.consumed();
    part.end = st.st_size;
    // The closing delimiter and what follows it are not the file's.
    size_t window = static_cast<size_t>(std::min<off_t>(part.end - part.begin, off_t(kTailWindowBytes)));
    std::string tail(window, '\0');
    if (::pread(staging, tail.data(), window, part.end - static_cast<off_t>(window)) != ssize_t(window))
        return UploadFailure::WriteFailed;
    if (std::optional<size_t> cut = DelimiterCut(tail, delimiter))
        part.end -= static_cast<off_t>(window - *cut);
    return std::nullopt;
}

bool CopyRange(int from, off_t begin, off_t end, int to)
{
    std::string buffer(kCopyBytes, '\0');
    while (begin < end) {
        size_t want = static_cast<size_t>(std::min<off_t>(end - begin, off_t(buffer.size())));
        ssize_t got = ::pread(from, buffer.data(), want, begin);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || !WriteAll(to, buffer.data(), static_cast<size_t>(got)))
            return false;
        begin += got;
    }
    return true;
}

// The stored file is written without a name and linked in only when it is
// whole, under the first candidate name that is free at that moment: a
// name taken meanwhile, even by a second upload of the same name, moves the
// counter on, and no partial file is ever visible in the folder. Nothing
// when the folder's file system has no unnamed files.
std::optional<StoreResult> StoreUnnamed(int staging, const FilePart& part, int folder)
{
    UniqueFd file(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file)
        return std::nullopt;  // the named way reports what is wrong, if anything
    if (!CopyRange(staging, part.begin, part.end, file.get()))
        return WriteFailure(errno);
    std::string self = "/proc/self/fd/" + std::to_string(file.get());
    for (unsigned counter = 0;; ++counter) {
        std::string name = CandidateName(part.name, counter);
        if (name.size() > kMaxNameBytes)
            return UploadFailure::RefusedName;
        if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return StoreResult();
        if (errno != EEXIST)
            return WriteFailure(errno);
    }
}

// File systems without unnamed files: the name is taken first, and the file
// removed again when it cannot be written whole.
StoreResult StoreNamed(int staging, const FilePart& part, int folder)
{
    for (unsigned counter = 0;; ++counter) {
        std::string name = CandidateName(part.name, counter);
        if (name.size() > kMaxNameBytes)
            return UploadFailure::RefusedName;
        UniqueFd file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file) {
            if (errno == EEXIST)
                continue;
            return WriteFailure(errno);
        }
        if (!CopyRange(staging, part.begin, part.end, file.get()) || ::close(file.release()) != 0) {
            int error = errno;
            ::unlinkat(folder, name.c_str(), 0);
            return WriteFailure(error);
        }
        return StoreResult();
    }
}

StoreResult StoreUpload(int staging)
{
    FilePart part;
    if (std::optional<UploadFailure> failure = ReadFilePart(staging, part))
        return failure;
    // The "Incoming" folder beside the scripts folder that the server runs us in.
    UniqueFd folder(::open("../Incoming", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return UploadFailure::NoIncoming;
    if (std::optional<StoreResult> stored = StoreUnnamed(staging, part, folder.get()))
        return *stored;
    return StoreNamed(staging, part, folder.get());
}

StoreResult ReceiveAndStore(uint32_t length)
{
    UniqueFd staging = OpenStagingFile();
    if (!staging)
        return WriteFailure(errno);
    if (std::optional<UploadFailure> failure = ReceiveBody(staging.get(), length))
        return failure;
    return StoreUpload(staging.get());
}

}  // namespace

int main()
{
    std::string_view serverName = FitField(std::getenv("SERVER_NAME"), 255);
    std::string_view serverPort = FitField(std::getenv("SERVER_PORT"), 19);
    uint32_t length = BodyLength(FitField(std::getenv("CONTENT_LENGTH"), 59));
    StoreResult failure = ReceiveAndStore(length);
    std::string answer = failure ? FailureAnswer(*failure) : RedirectAnswer(serverName, serverPort);
    WriteAll(STDOUT_FILENO, answer.data(), answer.size());
    return 0;
}
