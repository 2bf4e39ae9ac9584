#include "server/engine/file_response.h"

#include "server/engine/answer.h"
#include "server/engine/http_status.h"
#include "server/engine/request.h"
#include "server/engine/server_context.h"
#include "server/engine/site_map.h"
#include "server/engine/validators.h"
#include "support/mime_types.h"
#include "support/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace {

// Files at least this big are read ahead more eagerly.
constexpr off_t kSequentialHintBytes = 256 * 1024;
// A body this small goes out with the head in one send: copying it costs
// less than the extra system calls of a file send.
constexpr size_t kCopiedBodyBytes = 16 * 1024;

// A header the request carried; `name` is already lower-case.
std::string_view RequestHeader(const Request& request, std::string_view name)
{
    auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string_view() : std::string_view(found->second);
}

ConditionalHeaders ConditionalHeadersOf(const Request& request)
{
    return {RequestHeader(request, "if-modified-since"), RequestHeader(request, "if-none-match"),
            RequestHeader(request, "unless-modified-since"), RequestHeader(request, "if-range"),
            RequestHeader(request, "range")};
}

// Only a plain file is served: a pipe or a device would stall or never end
// (resolution opens files without blocking, so that a pipe cannot hang the
// server while it does).
bool IsPlainFile(const UniqueFd& file, const struct stat& st)
{
    return file && S_ISREG(st.st_mode);
}

void WriteFileHead(Answer& answer, const struct stat& st, const ConditionalOutcome& outcome)
{
    const Request& request = answer.request();
    const auto size = static_cast<uint64_t>(st.st_size);
    const time_t fileTime = st.st_mtime;
    bool webcam = request.folder.kind == FolderKind::Webcam;
    // A file written within the last second may change again in that second
    // without its time changing: it only gets a weak tag.
    bool weak = webcam || request.requestTime - fileTime <= 1;

    answer.WriteHeader("Last-Modified", HttpDate(fileTime));
    answer.WriteHeader("ETag", FormatEntityTag(size, fileTime, weak ? TagStrength::Weak : TagStrength::Strong));
    answer.WriteHeader("Accept-Ranges", "bytes");
    if (outcome.status == 206) {
        answer.WriteContentLength(size - outcome.rangeStart);
        char range[80];
        std::snprintf(range, sizeof range, "bytes %" PRIu64 "-%" PRIu64 "/%" PRIu64, outcome.rangeStart, size - 1,
                      size);
        answer.WriteHeader("Content-Range", range);
    } else {
        answer.WriteContentLength(size);
    }
    std::string_view type = MediaTypeOfFile(request.filePath);
    answer.WriteHeader("Content-Type",
                       answer.document().Site().TextFilesAreUtf8() ? WithUtf8Charset(type) : std::string(type));
    answer.EndHead();
}

// Copies a small body behind the head, or as much of it as the file still
// gives.
void CopySmallBody(Answer& answer, int file, size_t length)
{
    char body[kCopiedBodyBytes];
    size_t got = 0;
    while (got < length) {
        ssize_t now = ::read(file, body + got, length - got);
        if (now <= 0)
            break;
        got += static_cast<size_t>(now);
    }
    answer.Append(std::string_view(body, got));
}

}  // namespace

bool ServeFile(Answer& answer, UniqueFd file, const struct stat& st)
{
    Request& request = answer.request();
    if (!IsPlainFile(file, st)) {
        answer.WriteStatusAnswer(503);
        return false;
    }
    if (request.simpleRequest) {
        answer.AttachFile(std::move(file));
        return true;
    }

    ConditionalOutcome outcome = EvaluateConditions(ConditionalHeadersOf(request), static_cast<uint64_t>(st.st_size),
                                                    st.st_mtime);
    if (outcome.status == 206)
        ::lseek(file.get(), static_cast<off_t>(outcome.rangeStart), SEEK_SET);

    answer.WriteStatusLine(outcome.status);
    if (request.folder.kind == FolderKind::Webcam)
        answer.WriteHeader("Cache-Control", "max-age=0,must-revalidate");
    if (outcome.status == 304) {
        answer.HandOver();
        answer.EndHead();
        return false;
    }
    WriteFileHead(answer, st, outcome);
    if (request.isHead()) {
        answer.HandOver();
        return false;
    }
    uint64_t bodyBytes = static_cast<uint64_t>(st.st_size) - outcome.rangeStart;
    if (bodyBytes <= kCopiedBodyBytes) {
        // A file cut short meanwhile ends the answer early: the connection
        // closes, which tells the client its body is incomplete.
        CopySmallBody(answer, file.get(), bodyBytes);
        answer.HandOver();
        return false;
    }
    if (st.st_size >= kSequentialHintBytes)
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    answer.AttachFile(std::move(file), bodyBytes);
    return true;
}
