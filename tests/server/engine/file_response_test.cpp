// The answer for a plain file: status, head, and whether the body is copied
// behind the head or attached (and which range of the file), for each kind
// of request; and the answers for what cannot be served as a file.
#include "server/engine/file_response.h"

#include "server/engine/http_status.h"
#include "server/engine/validators.h"
#include "tests/server/engine/fake_context.h"
#include "tests/server/engine/recorded_answer.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>

namespace {

// Files written long ago get strong tags; one written within the last
// second may still change unseen and gets a weak one.
constexpr time_t kFileTime = 1'600'000'000;
constexpr size_t kSmall = 100;        // copied behind the head
// 40 * 1024 = 40960 bytes, the total the cases below expect in Content-Length and Content-Range.
constexpr size_t kLarge = 40 * 1024;  // attached

// What resolution hands over with a file: its status, taken as it opened it.
struct stat StatusOf(const UniqueFd& file)
{
    // Zero-filled, so when nothing was opened the caller gets a status whose mode is no regular
    // file.
    struct stat st {};
    if (file)
        ::fstat(file.get(), &st);
    return st;
}

class FileResponse : public ::testing::Test {
protected:
    // Writes both fixture files with byte i set to 'a' + i % 26 (byte 27 is 'b'), then sets their
    // times back to kFileTime. Their Last-Modified then equals HttpDate(kFileTime) and their tags
    // are strong. contents keeps each text for comparing bodies.
    FileResponse()
    {
        for (auto [name, size] : {std::pair{"small.txt", kSmall}, std::pair{"large.bin", kLarge}}) {
            std::string content;
            for (size_t i = 0; i < size; ++i)
                content += static_cast<char>('a' + i % 26);
            testing_support::WriteText(folder / name, content);
            // The access and modification times are both set to kFileTime. This happens after
            // writing, because the write itself sets the modification time to now.
            timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
            ::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0);
            contents[name] = content;
        }
    }

    // The request as parsing and resolution leave it.
    void Serve(RecordedAnswer& answer, const std::string& name, MethodCode method,
               const std::map<std::string, std::string>& headers, FolderKind kind = FolderKind::Root)
    {
        // Fills in only what parsing and resolution would have set. attached keeps ServeFile's
        // return, which the tests check against the answer's attachment.
        Request& request = answer.request();
        request.methodCode = method;
        request.requestTime = std::time(nullptr);
        request.filePath = folder / name;
        request.folder.kind = kind;
        for (const auto& [header, value] : headers)
            request.headers[header] = value;
        // If open fails, file stays empty and StatusOf gives the zero status.
        UniqueFd file(::open(request.filePath.c_str(), O_RDONLY | O_CLOEXEC));
        // Taken before the call, so fstat sees the open descriptor whatever order ServeFile's
        // arguments are evaluated in.
        const struct stat st = StatusOf(file);
        attached = ServeFile(answer, std::move(file), st);
    }

    testing_support::TempFolder folder;
    std::map<std::string, std::string> contents;
    FakeContext document;
    bool attached = false;
};

TEST_F(FileResponse, HeadAndBodyForEachKindOfRequest)
{
    // Built the way the answer is expected to build it, so the cases can compare header strings
    // directly.
    const std::string strongTag = FormatEntityTag(kLarge, kFileTime, TagStrength::Strong);
    const std::string since = HttpDate(kFileTime);
    // Worked ranges from the cases: bytes=100- leaves 40960 - 100 = 40860 bytes, reported as
    // 100-40959/40960 and attached from offset 100. bytes=40000- leaves 960 bytes, which the case
    // expects copied into the body instead. bytes=40960- starts at the size itself, and the case
    // expects the whole file with status 200.
    struct Case {
        int line;
        std::string file;
        MethodCode method;
        std::map<std::string, std::string> headers;
        FolderKind kind;
        int status;
        std::map<std::string, std::string> expected;  // headers; "" for absent
        size_t copiedFrom;                            // body copied from this offset to the end; npos: none
        size_t attachedFrom;                          // the attachment's offset; npos: none
    } cases[] = {
        {__LINE__,
         "small.txt",
         MethodCode::Get,
         {},
         FolderKind::Root,
         200,
         {{"Content-Length", "100"},
          {"Content-Type", "text/plain; charset=utf-8"},
          {"Accept-Ranges", "bytes"},
          {"Last-Modified", since},
          {"Cache-Control", ""}},
         0,
         std::string::npos},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {},
         FolderKind::Root,
         200,
         {{"Content-Length", "40960"}, {"ETag", strongTag}, {"Content-Range", ""}},
         std::string::npos,
         0},
        {__LINE__,
         "large.bin",
         MethodCode::Head,
         {},
         FolderKind::Root,
         200,
         {{"Content-Length", "40960"}},
         std::string::npos,
         std::string::npos},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"range", "bytes=100-"}},
         FolderKind::Root,
         206,
         {{"Content-Length", "40860"}, {"Content-Range", "bytes 100-40959/40960"}},
         std::string::npos,
         100},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"range", "bytes=40000-"}},
         FolderKind::Root,
         206,
         {{"Content-Length", "960"}, {"Content-Range", "bytes 40000-40959/40960"}},
         40000,
         std::string::npos},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"range", "bytes=40960-"}},
         FolderKind::Root,
         200,
         {{"Content-Length", "40960"}, {"Content-Range", ""}},
         std::string::npos,
         0},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"if-modified-since", since}},
         FolderKind::Root,
         304,
         {{"Content-Length", ""}, {"ETag", ""}},
         std::string::npos,
         std::string::npos},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"if-none-match", strongTag}},
         FolderKind::Root,
         304,
         {},
         std::string::npos,
         std::string::npos},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"if-modified-since", HttpDate(kFileTime - 1)}},
         FolderKind::Root,
         200,
         {{"Content-Length", "40960"}},
         std::string::npos,
         0},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {},
         FolderKind::Webcam,
         200,
         {{"Cache-Control", "max-age=0,must-revalidate"},
          {"ETag", FormatEntityTag(kLarge, kFileTime, TagStrength::Weak)}},
         std::string::npos,
         0},
        {__LINE__,
         "large.bin",
         MethodCode::Get,
         {{"if-none-match", strongTag}},
         FolderKind::Webcam,
         304,
         {{"Cache-Control", "max-age=0,must-revalidate"}},
         std::string::npos,
         std::string::npos},
    };
    // Each case gets a fresh RecordedAnswer, so no head or body carries over. SCOPED_TRACE tags
    // any failure with the case's line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RecordedAnswer answer(document);
        Serve(answer, c.file, c.method, c.headers, c.kind);
        EXPECT_EQ(answer.request().status, c.status);
        EXPECT_EQ(answer.statusLine, StatusText(c.status));
        EXPECT_TRUE(answer.headEnded);
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(answer.Header(name).value_or(""), value) << name;
        const std::string& content = contents[c.file];
        // For example, copiedFrom 40000 expects the last 960 bytes of large.bin as the body; npos
        // expects an empty body.
        EXPECT_EQ(answer.body, c.copiedFrom == std::string::npos ? "" : content.substr(c.copiedFrom));
        EXPECT_EQ(attached, c.attachedFrom != std::string::npos);
        // An ASSERT failure returns from the whole test body, so the remaining cases are skipped.
        ASSERT_EQ(answer.attachedFile.has_value(), attached);
        if (attached) {
            EXPECT_EQ(answer.attachedFile->offset, off_t(c.attachedFrom));
            // The length runs to the end of the file, e.g. 40960 - 100 = 40860 for the bytes=100-
            // case, the same as its Content-Length.
            EXPECT_EQ(answer.attachedFile->length, content.size() - c.attachedFrom);
            EXPECT_EQ(answer.attachedFile->bytes, content.substr(c.attachedFrom));
        }
        // An attached file is handed over once it has been sent; every other
        // answer at once.
        EXPECT_EQ(answer.handOvers, attached ? 0 : 1);
    }
}

TEST_F(FileResponse, HeadLinesComeInTheirOrder)
{
    RecordedAnswer answer(document);
    Serve(answer, "small.txt", MethodCode::Get, {});
    // Vector equality checks order as well as names, so emitting these lines in another order
    // fails here.
    EXPECT_EQ(answer.HeaderNames(),
              (std::vector<std::string>{"Last-Modified", "ETag", "Accept-Ranges", "Content-Length", "Content-Type"}));
}

TEST_F(FileResponse, WrittenWithinTheLastSecondGetsAWeakTag)
{
    // Its times are not set back to kFileTime, so its modification time is the moment of this
    // write.
    testing_support::WriteText(folder / "fresh.txt", "new");
    RecordedAnswer answer(document);
    Serve(answer, "fresh.txt", MethodCode::Get, {});
    EXPECT_TRUE(answer.Header("ETag").value_or("").starts_with("W/")) << answer.Header("ETag").value_or("");
}

// A simple request gets no status line and no head: the whole file is attached with length
// kToTheEnd instead of its size.
TEST_F(FileResponse, AnHttp09RequestGetsTheBareFile)
{
    RecordedAnswer answer(document);
    answer.request().simpleRequest = true;
    Serve(answer, "large.bin", MethodCode::Get, {});
    EXPECT_TRUE(attached);
    EXPECT_TRUE(answer.statusLine.empty());
    EXPECT_FALSE(answer.headEnded);
    ASSERT_TRUE(answer.attachedFile);
    EXPECT_EQ(answer.attachedFile->bytes, contents["large.bin"]);
    EXPECT_EQ(answer.attachedFile->length, Answer::kToTheEnd);
}

// Nothing opened, a folder and a pipe must each give 503 with only a zero Content-Length: no body,
// no attachment and no hand-over.
TEST_F(FileResponse, WhatIsNoPlainFileIsUnavailableAndNotHandedOver)
{
    // The pipe is later opened with O_NONBLOCK, because a blocking read-only open of a FIFO waits
    // until a writer appears.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    ::mkdir((folder / "sub").c_str(), 0700);
    struct Case {
        const char* what;
        UniqueFd file;
    } cases[] = {
        {"nothing opened", UniqueFd()},
        {"a folder", UniqueFd(::open((folder / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))},
        {"a pipe", UniqueFd(::open((folder / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))},
    };
    // Iterates by non-const reference so that each case's descriptor can be moved into ServeFile.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedAnswer answer(document);
        answer.request().methodCode = MethodCode::Get;
        const struct stat st = StatusOf(c.file);
        EXPECT_FALSE(ServeFile(answer, std::move(c.file), st));
        EXPECT_EQ(answer.request().status, 503);
        EXPECT_EQ(answer.HeaderNames(), std::vector<std::string>{"Content-Length"});
        EXPECT_EQ(answer.contentLength, 0u);
        EXPECT_TRUE(answer.headEnded);
        EXPECT_TRUE(answer.body.empty());
        EXPECT_FALSE(answer.attachedFile);
        EXPECT_EQ(answer.handOvers, 0);
    }
}

}  // namespace
