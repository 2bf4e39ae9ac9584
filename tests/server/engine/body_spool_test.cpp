// A program's body: in memory while small, then in an unnamed file that
// holds it whole from its start.
#include "server/engine/body_spool.h"

#include "server/engine/limits.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Each test gets its own new folder, made by `mkdtemp` and removed with everything in it by the
// destructor.
class BodySpoolTest : public ::testing::Test {
protected:
    BodySpoolTest()
    {
        // The pattern must be a writable array, because `mkdtemp` overwrites the X's in place.
        char pattern[] = "/tmp/kx_spool_XXXXXX";
        folder_ = ::mkdtemp(pattern);
    }
    ~BodySpoolTest() override { std::filesystem::remove_all(folder_); }

    static std::string ReadAll(const UniqueFd& fd)
    {
        std::string text;
        char chunk[4096];
        for (ssize_t got; (got = ::read(fd.get(), chunk, sizeof chunk)) > 0;)
            text.append(chunk, static_cast<size_t>(got));
        return text;
    }

    std::string folder_;
};

}  // namespace

TEST_F(BodySpoolTest, SmallBodyStaysInMemory)
{
    BodySpool spool(folder_);
    // A body exactly `kBodyInMemoryBytes` long stays in memory, so the limit itself still counts
    // as small.
    const std::string body(limits::kBodyInMemoryBytes, 'm');
    ASSERT_TRUE(spool.Append(body.substr(0, 10)));
    ASSERT_TRUE(spool.Append(body.substr(10)));
    EXPECT_FALSE(spool.spooled());
    EXPECT_EQ(spool.size(), body.size());
    EXPECT_EQ(spool.memory(), body);
    EXPECT_FALSE(spool.TakeFile());
}

TEST_F(BodySpoolTest, LargerBodyGoesWholeIntoAnUnnamedFileReadFromItsStart)
{
    BodySpool spool(folder_);
    std::string body;
    // The loop stops only once the body is longer than three times the limit.
    for (int i = 0; body.size() <= 3 * limits::kBodyInMemoryBytes; ++i)
        body += std::to_string(i) + ",";
    for (size_t at = 0; at < body.size(); at += 1000)
        ASSERT_TRUE(spool.Append(std::string_view(body).substr(at, 1000)));
    EXPECT_TRUE(spool.spooled());
    EXPECT_EQ(spool.size(), body.size());
    EXPECT_TRUE(spool.memory().empty());
    // An empty folder shows that the spool file was never given a name in it.
    EXPECT_TRUE(std::filesystem::is_empty(folder_));  // nothing left behind under a name
    UniqueFd file = spool.TakeFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(file), body);
}

TEST_F(BodySpoolTest, FileThatCannotBeMadeIsAFailure)
{
    // The subfolder does not exist. 100 bytes still fit in memory, so the first append succeeds;
    // the second goes past the limit, needs a file there, and fails.
    BodySpool spool(folder_ + "/missing");
    EXPECT_TRUE(spool.Append(std::string(100, 'a')));
    EXPECT_FALSE(spool.Append(std::string(limits::kBodyInMemoryBytes, 'b')));
}
