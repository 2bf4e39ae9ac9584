// upcatch: the upload receiver, run by the web server as a CGI program from
// the site's scripts folder. It reads the posted form from standard input
// as it arrives and writes each file straight into "../Incoming", where the
// files get their names (the visitor's own, numbered when taken) only once
// the whole post has arrived. Its answer lists what was stored under which
// name, or says why nothing was. Nothing partial is left behind either
// way, and the exit status is 0.
#include "upcatch/incoming_folder.h"
#include "upcatch/multipart_reader.h"
#include "upcatch/posted_files.h"
#include "upcatch/upload_answer.h"
#include "upcatch/upload_rules.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

using namespace upcatch;

namespace {

constexpr size_t kReceiveBytes = 16384;
constexpr int kIdleTimeoutMs = 20000;
constexpr const char* kIncomingFolder = "../Incoming";

volatile sig_atomic_t g_stopAsked = 0;

// The server ends a program whose visitor has gone with SIGTERM: the run
// stops at its next read and leaves nothing, as any failed one does.
void WatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = [](int) { g_stopAsked = 1; };
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(number, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// How many bytes can be read now: waits until input is readable, for at
// most the idle time. 0 at the end of input, after the idle time, or when
// a stop was asked.
size_t BytesWaiting()
{
    for (;;) {
        if (g_stopAsked)
            return 0;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&input, 1, kIdleTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        int waiting = 0;
        if (ready <= 0 || ::ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || waiting <= 0)
            return 0;
        return static_cast<size_t>(waiting);
    }
}

struct BodyRead {
    MultipartReader::Status status = MultipartReader::Status::NeedMore;
    bool whole = false;  // the announced length arrived
};

// Feeds standard input to the reader. Input is never read blindly: the
// receiver asks how many bytes wait and reads at most kReceiveBytes of
// them, and never beyond the announced length. Without a length (0), it
// reads until the end of input or of the form.
BodyRead ReadBody(MultipartReader& reader, uint32_t length)
{
    using Status = MultipartReader::Status;
    BodyRead read;
    uint64_t received = 0;
    // With a length, what follows the form is read too, up to that length.
    auto wantsMore = [&] {
        if (length == 0)
            return read.status == Status::NeedMore;
        return received < length && (read.status == Status::NeedMore || read.status == Status::Done);
    };
    char buffer[kReceiveBytes];
    while (wantsMore()) {
        size_t want = std::min(BytesWaiting(), sizeof buffer);
        if (length > 0)
            want = static_cast<size_t>(std::min<uint64_t>(want, length - received));
        if (want == 0)
            break;
        ssize_t got = ::read(STDIN_FILENO, buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        received += static_cast<uint64_t>(got);
        read.status = reader.Read(std::string_view(buffer, static_cast<size_t>(got)));
    }
    read.whole = received >= length;
    return read;
}

std::string ReceiveAndStore(uint32_t length)
{
    PostedFiles files(kIncomingFolder);
    MultipartReader reader(files);
    BodyRead read = ReadBody(reader, length);
    if (read.status == MultipartReader::Status::Stopped)
        return FailureAnswer(files.failure());
    if (read.status == MultipartReader::Status::Malformed)
        return FailureAnswer({UploadFailure::Unreadable, {}});
    if (!read.whole)
        return FailureAnswer({UploadFailure::Truncated, {}});
    if (read.status != MultipartReader::Status::Done)
        return FailureAnswer({UploadFailure::Unreadable, {}});
    std::vector<StoredFile> stored;
    if (std::optional<FailedUpload> failed = files.Store(stored))
        return FailureAnswer(*failed);
    return StoredAnswer(stored);
}

}  // namespace

int main()
{
    WatchStopSignals();
    uint32_t length = BodyLength(FitField(std::getenv("CONTENT_LENGTH"), 59));
    std::string answer = ReceiveAndStore(length);
    WriteAll(STDOUT_FILENO, answer);
    return 0;
}
