// The resources carried inside the program.
#include "site/resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

// Reads the built program from KX_UPCATCH_BINARY and requires the embedded bytes to match it
// exactly, length included.
TEST(FindResource, UploadReceiverIsTheBuiltProgramByteForByte)
{
    std::span<const unsigned char> embedded = FindResource(resource_type::kExe, resource_id::kUploadReceiver);
    std::ifstream built(KX_UPCATCH_BINARY, std::ios::binary);
    std::vector<unsigned char> expected((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
    // An unreadable path would leave both ranges empty and still compare equal, so the test stops
    // here.
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), expected.begin(), expected.end()));
}

TEST(FindResource, UnknownTypeOrNumberIsEmpty)
{
    // A lookup needs type and number together: 149 exists as ZUL_EXE, yet asked for as ZUL_GIF it
    // gives an empty span.
    EXPECT_TRUE(FindResource("ZUL_EXE", 150).empty());
    EXPECT_TRUE(FindResource("ZUL_GIF", 149).empty());
}
