// An Answer that records what a responder writes: the status line, the
// header lines in order, the body, and the bytes an attachment would send.
// Writing out of order (a header after the head's end, body bytes before
// it) fails the test. Work posted to the loop goes to one loop of the test
// program, as the server has one.
#pragma once

#include "server/engine/answer.h"
#include "server/engine/http_status.h"
#include "server/engine/request.h"
#include "support/event_loop.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class RecordedAnswer : public Answer {
public:
    // The bytes an attachment would send, from the handle's position.
    struct Attached {
        off_t offset = 0;
        uint64_t length = kToTheEnd;
        std::string bytes;
    };

    explicit RecordedAnswer(ServerContext& document) : document_(document), request_(document) {}

    Request& request() override { return request_; }
    ServerContext& document() override { return document_; }
    EventLoop& loop() override
    {
        static EventLoop shared;
        return shared;
    }

    void WriteStatusLine(int code) override
    {
        request_.status = code;
        WriteStatusLine(StatusText(code));
    }
    void WriteStatusLine(std::string_view statusText) override
    {
        EXPECT_TRUE(statusLine.empty()) << "a second status line: " << statusText;
        statusLine = statusText;
    }
    using Answer::WriteHeader;
    void WriteHeader(std::string_view name, std::string_view value) override
    {
        EXPECT_FALSE(headEnded) << "a header after the head's end: " << name;
        headers.emplace_back(name, value);
    }
    void WriteHeaderLines(std::string_view lines) override
    {
        EXPECT_FALSE(headEnded) << "header lines after the head's end";
        headerLines += lines;
    }
    void WriteContentLength(uint64_t bytes) override
    {
        WriteHeader("Content-Length", bytes);
        contentLength = bytes;
    }
    void EndHead() override
    {
        EXPECT_FALSE(statusLine.empty()) << "a head without a status line";
        EXPECT_FALSE(headEnded) << "the head ended twice";
        headEnded = true;
    }
    void Append(std::string_view bytes) override
    {
        EXPECT_TRUE(headEnded) << "body bytes before the head's end";
        body += bytes;
    }
    void AttachFile(UniqueFd file, uint64_t length) override { attachedFile = Record(file, length); }
    void AttachProgramOutput(UniqueFd output) override { programOutput = Record(output, kToTheEnd); }
    // Every piece, taken at once.
    void AttachGeneratedBody(std::unique_ptr<GeneratedBody> generated) override
    {
        EXPECT_TRUE(headEnded) << "a body before the head's end";
        generatedBody.emplace();
        for (std::string_view piece = generated->NextPiece(); !piece.empty(); piece = generated->NextPiece())
            *generatedBody += piece;
    }
    void BuildLater(std::shared_ptr<void> work) override { building = std::move(work); }
    void FinishBuilding() override
    {
        EXPECT_TRUE(building) << "finished without building";
        building.reset();
        ++finished;
    }
    void HandOver() override { ++handOvers; }

    // The first header of that name (ignoring case); nothing when absent.
    std::optional<std::string> Header(std::string_view name) const
    {
        for (const auto& [headerName, value] : headers)
            if (EqualsIgnoreCase(headerName, name))
                return value;
        return std::nullopt;
    }
    std::vector<std::string> HeaderNames() const
    {
        std::vector<std::string> names;
        for (const auto& header : headers)
            names.push_back(header.first);
        return names;
    }

    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string headerLines;  // as a program wrote them
    std::optional<uint64_t> contentLength;
    bool headEnded = false;
    std::string body;
    std::optional<Attached> attachedFile;
    std::optional<Attached> programOutput;
    std::optional<std::string> generatedBody;  // all its pieces
    std::shared_ptr<void> building;
    int finished = 0;
    int handOvers = 0;

private:
    static Attached Record(const UniqueFd& fd, uint64_t length)
    {
        Attached attached;
        attached.offset = ::lseek(fd.get(), 0, SEEK_CUR);
        attached.length = length;
        char chunk[4096];
        for (off_t at = attached.offset; attached.bytes.size() < length;) {
            ssize_t got = ::pread(fd.get(), chunk, sizeof chunk, at);
            if (got <= 0)
                break;
            attached.bytes.append(chunk, static_cast<size_t>(got));
            at += got;
        }
        if (attached.bytes.size() > length)
            attached.bytes.resize(static_cast<size_t>(length));
        return attached;
    }

    ServerContext& document_;
    Request request_;
};
