#include "server/engine/file_response.h"

#include "server/engine/answer.h"
#include "server/engine/content_coding.h"
#include "server/engine/file_slices.h"
#include "server/engine/gzip_body.h"
#include "server/engine/http_status.h"
#include "server/engine/limits.h"
#include "server/engine/request.h"
#include "server/engine/resolve.h"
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
#include <memory>
#include <optional>
#include <string>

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

// The form of the file an answer sends: the file as it is, or gzip-compressed
// (made on the way out, or a precompressed file beside it). Each has its
// own tag, so that a cache never takes one for the other.
struct Representation {
    std::string tag;
    std::optional<uint64_t> length;  // nothing: the connection frames the body
    bool gzip = false;
};

// A file written within the last second may change again in that second
// without its time changing: it only gets a weak tag.
TagStrength StrengthOf(const Request& request, time_t fileTime)
{
    bool webcam = request.folder.kind == FolderKind::Webcam;
    return webcam || request.requestTime - fileTime <= 1 ? TagStrength::Weak : TagStrength::Strong;
}

// The tag with "-gzip" before its closing quote.
std::string GzipTag(std::string tag)
{
    tag.insert(tag.size() - 1, "-gzip");
    return tag;
}

void WriteFileHead(Answer& answer, const struct stat& st, const ConditionalOutcome& outcome, const Representation& form,
                   std::string_view type)
{
    const auto size = static_cast<uint64_t>(st.st_size);
    answer.WriteHeader("Last-Modified", HttpDate(st.st_mtime));
    answer.WriteHeader("ETag", form.tag);
    if (form.gzip) {
        // Ranges are answered from the file as it is, never from this form.
        answer.WriteHeader("Content-Encoding", "gzip");
        if (form.length)
            answer.WriteContentLength(*form.length);
    } else if (outcome.status == 206) {
        answer.WriteHeader("Accept-Ranges", "bytes");
        answer.WriteContentLength(size - outcome.rangeStart);
        char range[80];
        std::snprintf(range, sizeof range, "bytes %" PRIu64 "-%" PRIu64 "/%" PRIu64, outcome.rangeStart, size - 1,
                      size);
        answer.WriteHeader("Content-Range", range);
    } else {
        answer.WriteHeader("Accept-Ranges", "bytes");
        answer.WriteContentLength(size);
    }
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

// "name.gz" beside the file, when the visitor may fetch it and it is not
// older than the file (gzip -k gives it the file's time): judged as a
// request for it would be.
struct Precompressed {
    UniqueFd file;
    struct stat st {};
};

std::optional<Precompressed> FindPrecompressed(const Request& request, const struct stat& original)
{
    // Looked for by its exact name only: most files have none, and a search
    // ignoring case would read the whole folder for each of them.
    struct stat named {};
    if (::stat((request.filePath + ".gz").c_str(), &named) != 0)
        return std::nullopt;
    Request probe = SameVisitorRequest(request, request.path + ".gz");
    Resolution resolution = ResolveOnServer(probe);
    if (resolution.status != 200 || NamesFolder(probe) || probe.executable.runAsProgram ||
        !IsPlainFile(resolution.target, resolution.targetStatus) ||
        resolution.targetStatus.st_mtime < original.st_mtime)
        return std::nullopt;
    return Precompressed{std::move(resolution.target), resolution.targetStatus};
}

// Whether this answer may be sent compressed: the setting, a type worth
// it, a whole body (a range is answered from the file as it is) and a
// client that takes gzip.
bool SendsCompressed(const Request& request, const ConditionalOutcome& outcome)
{
    return outcome.status == 200 && RequestHeader(request, "range").empty() &&
           AcceptsGzip(RequestHeader(request, "accept-encoding"));
}

// The compressed answer: the precompressed file attached as it is, or the
// file compressed while it is sent. False when neither applies.
bool ServeCompressed(Answer& answer, UniqueFd& file, const struct stat& st, const ConditionalOutcome& outcome,
                     std::string_view type)
{
    Request& request = answer.request();
    if (std::optional<Precompressed> ready = FindPrecompressed(request, st)) {
        const auto length = static_cast<uint64_t>(ready->st.st_size);
        const std::string tag = GzipTag(
            FormatEntityTag(length, ready->st.st_mtime, StrengthOf(request, ready->st.st_mtime)));
        WriteFileHead(answer, st, outcome, {tag, length, true}, type);
        if (request.isHead())
            answer.HandOver();
        else
            answer.AttachFile(std::move(ready->file), length);
        return true;
    }
    if (static_cast<uint64_t>(st.st_size) < limits::kMinCompressedBytes)
        return false;
    const std::string tag = GzipTag(
        FormatEntityTag(uint64_t(st.st_size), st.st_mtime, StrengthOf(request, st.st_mtime)));
    WriteFileHead(answer, st, outcome, {tag, std::nullopt, true}, type);
    if (request.isHead())
        answer.HandOver();
    else
        answer.AttachGeneratedBody(std::make_unique<GzipBody>(
            std::make_unique<FileSlices>(std::move(file), uint64_t(st.st_size)), uint64_t(st.st_size)));
    return true;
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

    const std::string_view type = MediaTypeOfFile(request.filePath);
    const bool negotiated = answer.document().Site().CompressesText() && IsCompressibleType(type);
    answer.WriteStatusLine(outcome.status);
    if (request.folder.kind == FolderKind::Webcam)
        answer.WriteHeader("Cache-Control", "max-age=0,must-revalidate");
    // Caches keep the compressed and the plain form apart.
    if (negotiated)
        answer.WriteHeader("Vary", "Accept-Encoding");
    if (outcome.status == 304) {
        answer.HandOver();
        answer.EndHead();
        return false;
    }
    if (negotiated && SendsCompressed(request, outcome) && ServeCompressed(answer, file, st, outcome, type))
        return !request.isHead();
    const std::string tag = FormatEntityTag(uint64_t(st.st_size), st.st_mtime, StrengthOf(request, st.st_mtime));
    WriteFileHead(answer, st, outcome, {tag, uint64_t(st.st_size), false}, type);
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
