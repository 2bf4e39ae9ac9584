/*
 * Checks how ListingStream cuts a rendered listing into pieces. A renderer writes fixed markers
 * for the head, each entry and the end. Pieces pulls NextPiece until it gets an empty view, then
 * checks that the stream stays empty. The cases show that a piece is cut only once it reaches
 * pieceBytes, after the entry that filled it.
 */
#include "server/engine/listing_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes "<head>", "[name]" per entry (nothing for names starting with
// "-"), "<end>".
class MarkingRenderer : public ListingRenderer {
public:
    void AppendHead(std::string& out) override { out += "<head>"; }
    void AppendEntry(std::string& out, const ListingEntry& entry) override
    {
        // Names starting with '-' add nothing, so the cases can check that entries writing no
        // bytes never yield an empty piece.
        if (!entry.name.starts_with('-'))
            out += "[" + std::string(entry.name) + "]";
    }
    void AppendEnd(std::string& out) override { out += "<end>"; }
};

ListingEntries Named(const std::vector<std::string>& names)
{
    ListingEntries entries;
    for (const std::string& name : names)
        entries.Add({name, false, 0, 0});
    return entries;
}

std::vector<std::string> Pieces(const std::vector<std::string>& names, size_t pieceBytes)
{
    ListingStream stream(Named(names), std::make_unique<MarkingRenderer>(), pieceBytes);
    std::vector<std::string> pieces;
    // The first empty view ends the loop, so an empty piece in mid-listing would silently cut the
    // listing short.
    for (std::string_view piece = stream.NextPiece(); !piece.empty(); piece = stream.NextPiece())
        pieces.emplace_back(piece);
    EXPECT_TRUE(stream.NextPiece().empty()) << "a finished stream stays finished";
    return pieces;
}

}  // namespace

TEST(ListingStream, PiecesAreCutAfterTheEntryThatFillsThem)
{
    struct {
        std::vector<std::string> names;
        size_t pieceBytes;
        std::vector<std::string> pieces;
    } cases[] = {
        {{"a", "b", "c"}, 1 << 20, {"<head>[a][b][c]<end>"}},
        {{}, 1 << 20, {"<head><end>"}},
        {{"a", "b", "c"}, 1, {"<head>", "[a]", "[b]", "[c]", "<end>"}},
        {{"a", "b", "c"}, 9, {"<head>[a]", "[b][c]<end>"}},
        {{"a", "b", "c"}, 12, {"<head>[a][b]", "[c]<end>"}},
        {{"a", "b"}, 12, {"<head>[a][b]", "<end>"}},
        // Entries that write nothing never make an empty piece.
        {{"-x", "-y", "a", "-z"}, 1, {"<head>", "[a]", "<end>"}},
        {{"-x", "-y"}, 1, {"<head>", "<end>"}},
    };
    // With 9 bytes: "<head>" is 6, adding "[a]" reaches 9 and cuts; "[b][c]" is only 6, so "<end>"
    // joins it. With 12, "[c]<end>" is what remains after "<head>[a][b]".
    for (const auto& c : cases)
        EXPECT_EQ(Pieces(c.names, c.pieceBytes), c.pieces) << c.pieceBytes << " bytes, " << c.names.size();
}
