// A program's exchange: its body taken from the connection's input, sized
// or chunked, whole or refused, and nothing past its end; the program run
// with the whole body, in memory or spooled; and its turn for a slot.
#include "server/engine/program_exchange.h"

#include "server/engine/limits.h"
#include "server/engine/program_slots.h"
#include "server/engine/request.h"
#include "support/paged_buffer.h"
#include "support/process.h"
#include "tests/server/engine/fake_context.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Step = ProgramExchange::BodyIntake::Step;

// Ignores SIGPIPE for each test and restores the old handler afterwards, so writing to a program
// that has exited fails the write instead of killing the test process.
class ProgramExchangeTest : public ::testing::Test {
protected:
    ProgramExchangeTest() { oldPipe_ = ::signal(SIGPIPE, SIG_IGN); }
    ~ProgramExchangeTest() override { ::signal(SIGPIPE, oldPipe_); }

    // A request for `program` whose head announces its body with `bodyLine`.
    std::unique_ptr<Request> Head(std::string_view bodyLine, const std::string& program = "/nonexistent")
    {
        auto request = std::make_unique<Request>(document);
        EXPECT_TRUE(request->ParseRequestLine("POST /scripts/run HTTP/1.1"));
        if (!bodyLine.empty()) {
            // A zero return from ParseHeaderLine and EndHeaderBlock means the head was accepted;
            // EndHeaderBlock checks the body size against document.maxPostBytes.
            EXPECT_EQ(request->ParseHeaderLine(bodyLine), 0);
        }
        EXPECT_EQ(request->EndHeaderBlock(document.maxPostBytes), 0);
        request->filePath = program;
        return request;
    }
    std::unique_ptr<ProgramExchange> MakeExchange(Request& request, std::optional<std::string>* ended = nullptr)
    {
        // The callback gets the program's output file. Reading it through its /proc/self/fd path
        // gives the whole text, and an empty descriptor is recorded as "(not started)". With no
        // `ended` given, the output is dropped.
        return std::make_unique<ProgramExchange>(loop, slots, reaper, document, request, [ended](UniqueFd output) {
            if (!ended)
                return;
            *ended = output ? testing_support::ReadText("/proc/self/fd/" + std::to_string(output.get()))
                            : "(not started)";
        });
    }
    std::string Script(std::string_view name, std::string_view body)
    {
        std::string path = folder / name;
        testing_support::WriteText(path, "#!/bin/sh\n" + std::string(body) + "\n");
        ::chmod(path.c_str(), 0700);
        return path;
    }
    void RunUntil(const std::function<bool()>& done)
    {
        // At most 1000 turns, so a case that never finishes fails instead of hanging the test.
        for (int turns = 0; turns < 1000 && !done(); ++turns)
            loop.RunOnce(10);
    }

    FakeContext document;
    testing_support::TempFolder folder;
    EventLoop loop;
    // A single slot, so a second run has to queue behind the first.
    ProgramSlots slots{loop, 1};
    ChildReaper reaper{loop, 100};

private:
    sighandler_t oldPipe_;
};

TEST_F(ProgramExchangeTest, TheBodyIsTakenToItsEndAndNoFurther)
{
    // A limit of 64 is 0x40. The chunk size "41" is 65 in hex, so it is refused with 413, while
    // "zz" is no hex number and gets 400.
    document.maxPostBytes = 64;
    struct Case {
        // Set from __LINE__ so SCOPED_TRACE points at the failing case.
        int line;
        std::string bodyLine;
        std::vector<std::string> pieces;  // fed one after another
        Step step;                        // after the last piece
        int status;
        std::string left;  // input after the body
    } cases[] = {
        {__LINE__, "Content-Length: 5", {"he", "llo"}, Step::Whole, 0, ""},
        {__LINE__, "Content-Length: 5", {"hel", "loGET / HTTP/1.1\r\n"}, Step::Whole, 0, "GET / HTTP/1.1\r\n"},
        {__LINE__, "Content-Length: 5", {"hel"}, Step::More, 0, ""},
        {__LINE__, "Transfer-Encoding: chunked", {"5\r\nhello\r\n0\r\n\r\nNEXT"}, Step::Whole, 0, "NEXT"},
        {__LINE__, "Transfer-Encoding: chunked", {"5\r\nhel", "lo\r\n", "0\r\n", "\r\n"}, Step::Whole, 0, ""},
        {__LINE__, "Transfer-Encoding: chunked", {"5\r\nhello\r\n"}, Step::More, 0, ""},
        {__LINE__, "Transfer-Encoding: chunked", {"zz\r\n"}, Step::Refused, 400, ""},
        {__LINE__, "Transfer-Encoding: chunked", {"41\r\n"}, Step::Refused, 413, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<Request> request = Head(c.bodyLine);
        auto exchange = MakeExchange(*request);
        exchange->BeginBody();
        PagedBuffer input(limits::kConnectionBufferBytes);
        ProgramExchange::BodyIntake intake;
        for (const std::string& piece : c.pieces) {
            // Each piece is fed only while the intake still asks for more.
            ASSERT_EQ(intake.step, Step::More);
            input.append(piece);
            intake = exchange->TakeBody(input);
        }
        EXPECT_EQ(intake.step, c.step);
        EXPECT_EQ(intake.status, c.status);
        // Only a 413 refusal comes with a page to send.
        EXPECT_EQ(intake.page.empty(), c.status != 413);
        if (c.step != Step::Refused) {
            // TakeBody consumes the body alone, leaving any following bytes, such as the next
            // request's line, in the input.
            EXPECT_EQ(input.view(), c.left);
        }
        if (c.step == Step::Whole) {
            // For a chunked body the decoded size, 5, becomes the content length.
            EXPECT_EQ(request->contentLength, 5);
        }
    }
}

TEST_F(ProgramExchangeTest, TheProgramGetsTheWholeBodyHeldInMemoryOrSpooled)
{
    const std::string cat = Script("cat.cgi", "cat");
    // Sizes: no body at all, a small one, one byte past the in-memory limit, and one far past it.
    for (size_t size : {size_t(0), size_t(10), limits::kBodyInMemoryBytes + 1, size_t(200'000)}) {
        SCOPED_TRACE(size);
        // Half 'a's and half 'b's, so bytes out of order or missing would show in the output.
        const std::string body = std::string(size / 2, 'a') + std::string(size - size / 2, 'b');
        std::unique_ptr<Request> request = Head("Content-Length: " + std::to_string(size), cat);
        std::optional<std::string> output;
        auto exchange = MakeExchange(*request, &output);
        PagedBuffer input(limits::kConnectionBufferBytes);
        // A zero length announces no body, so intake is skipped and the run starts straight away.
        if (request->BodyFollows()) {
            exchange->BeginBody();
            input.append(body);
            ASSERT_EQ(exchange->TakeBody(input).step, Step::Whole);
        }
        exchange->Run();
        RunUntil([&] { return output.has_value(); });
        EXPECT_TRUE(exchange->started());
        // EXPECT_TRUE instead of EXPECT_EQ keeps a 200000-byte mismatch from being printed whole;
        // only the size is shown.
        EXPECT_TRUE(output == body) << (output ? output->size() : 0) << " bytes";
        EXPECT_EQ(slots.running(), 0u);
    }
}

TEST_F(ProgramExchangeTest, AProgramThatCannotStartEndsWithoutOutputAndGivesItsSlotBack)
{
    // No body and the default program "/nonexistent", which cannot be run.
    std::unique_ptr<Request> request = Head("");
    std::optional<std::string> output;
    auto exchange = MakeExchange(*request, &output);
    exchange->Run();
    RunUntil([&] { return output.has_value(); });
    EXPECT_EQ(output, "(not started)");
    EXPECT_EQ(slots.running(), 0u);
}

TEST_F(ProgramExchangeTest, RunsWaitForASlotInTurnAndOneThatGoesLeavesTheQueue)
{
    const std::string go = folder / "go";
    // The held script loops until the file `go` exists, keeping the only slot busy meanwhile.
    const std::string held = Script("held.cgi", "while [ ! -e " + go + " ]; do sleep 0.02; done; echo first");
    const std::string next = Script("next.cgi", "echo next");
    std::unique_ptr<Request> first = Head("", held);
    std::unique_ptr<Request> leaving = Head("", next);
    std::unique_ptr<Request> second = Head("", next);
    std::optional<std::string> firstOutput, leavingOutput, secondOutput;
    auto firstRun = MakeExchange(*first, &firstOutput);
    auto leavingRun = MakeExchange(*leaving, &leavingOutput);
    auto secondRun = MakeExchange(*second, &secondOutput);
    firstRun->Run();
    leavingRun->Run();
    secondRun->Run();
    EXPECT_TRUE(firstRun->started());
    EXPECT_FALSE(secondRun->started());
    // Both later runs queue, in the order Run was called.
    EXPECT_EQ(slots.waiting(), 2u);
    // Destroying the exchange takes it out of the queue, so it will never start.
    leavingRun.reset();
    EXPECT_EQ(slots.waiting(), 1u);

    // Once `go` exists, the first run ends and its slot passes to `second`, skipping the withdrawn
    // run.
    testing_support::WriteText(go, "");
    RunUntil([&] { return secondOutput.has_value(); });
    EXPECT_EQ(firstOutput, "first\n");
    EXPECT_EQ(secondOutput, "next\n");
    EXPECT_FALSE(leavingOutput.has_value());
    EXPECT_EQ(slots.running(), 0u);
}

}  // namespace
