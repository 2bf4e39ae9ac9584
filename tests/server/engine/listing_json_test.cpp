/*
 * Tests the JSON listing by passing entries to ListingJson through RenderWhole and comparing the
 * whole body. Json adds the given entries without sorting them, so the output order is the order
 * of the list.
 */
#include "server/engine/listing_json.h"

#include "tests/server/engine/listing_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Json(std::string_view requestPath, const std::vector<ListingEntry>& list, size_t pieceBytes = 512)
{
    ListingEntries entries;
    for (const ListingEntry& entry : list)
        entries.Add(entry);
    return RenderWhole(std::move(entries), std::make_unique<ListingJson>(requestPath), pieceBytes);
}

}  // namespace

// The .. entry is dropped. A folder gets a null size and a link ending in /, and each time is
// written both as UTC ISO text and as the raw mtime; for example, 1714564807 becomes
// 2024-05-01T12:00:07Z.
TEST(ListingJson, EntriesInTheirOrderWithTheirFields)
{
    std::string json = Json("/share/",
                            {{"..", true, 0, 5}, {"sub", true, 0, 1714564807}, {"a b.txt", false, 1258291, 0}});
    EXPECT_EQ(json,
              "{\"path\":\"/share/\",\"entries\":[\n"
              "{\"name\":\"sub\",\"folder\":true,\"size\":null,\"modified\":\"2024-05-01T12:00:07Z\","
              "\"mtime\":1714564807,\"link\":\"/share/sub/\"},\n"
              "{\"name\":\"a b.txt\",\"folder\":false,\"size\":1258291,\"modified\":\"1970-01-01T00:00:00Z\","
              "\"mtime\":0,\"link\":\"/share/a%20b.txt\"}\n"
              "]}\n");
}

TEST(ListingJson, EmptyFolderAndOnlyTheWayBack)
{
    EXPECT_EQ(Json("/", {}), "{\"path\":\"/\",\"entries\":[]}\n");
    // A folder that holds only .. yields the same empty array as one that holds nothing.
    EXPECT_EQ(Json("/x/", {{"..", true, 0, 0}}), "{\"path\":\"/x/\",\"entries\":[]}\n");
}

// Names are JSON strings (U+FFFD for bytes that are not UTF-8); links keep
// every byte, percent-encoded.
TEST(ListingJson, NamesEscapedAndLinksEncoded)
{
    struct {
        std::string name;
        std::string json;  // "name" and "link" as written
    } cases[] = {
        {"say \"hi\".txt", "\"name\":\"say \\\"hi\\\".txt\""},
        {"back\\slash", "\"name\":\"back\\\\slash\""},
        {"tab\there", "\"name\":\"tab\\there\""},
        {"new\nline", "\"name\":\"new\\nline\""},
        {"caf\xC3\xA9", "\"name\":\"caf\xC3\xA9\""},
        {"bad\xFFname", "\"name\":\"bad\xEF\xBF\xBDname\""},
        {"<b>&'", "\"name\":\"<b>&'\""},
    };
    // Each link pairs with the case at the same index. The link is the request path, itself
    // encoded, followed by the raw name with spaces, reserved characters and non-ASCII bytes
    // percent-encoded, including the byte that the name field replaced.
    const std::string links[] = {"/d%20e/say%20%22hi%22.txt", "/d%20e/back%5Cslash", "/d%20e/tab%09here",
                                 "/d%20e/new%0Aline",         "/d%20e/caf%C3%A9",    "/d%20e/bad%FFname",
                                 "/d%20e/%3Cb%3E%26%27"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string json = Json("/d e/", {{cases[i].name, false, 1, 0}});
        EXPECT_NE(json.find("{" + cases[i].json + ",\"folder\":false"), std::string::npos) << json;
        EXPECT_NE(json.find("\"link\":\"" + links[i] + "\"}"), std::string::npos) << json;
    }
    // The path field escapes the quote the same way names do.
    EXPECT_NE(Json("/a\"b/", {}).find("{\"path\":\"/a\\\"b/\""), std::string::npos);
}

TEST(ListingJson, SameDocumentWhateverThePieceSize)
{
    std::vector<ListingEntry> list;
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i)
        names.push_back("file " + std::to_string(i));
    for (const std::string& name : names)
        list.push_back({name, false, 10, 100});
    // Fifty entries rendered one byte per piece and in a single large piece must give identical
    // text, so splitting at any piece boundary changes nothing.
    EXPECT_EQ(Json("/big/", list, 1), Json("/big/", list, 1 << 20));
}
