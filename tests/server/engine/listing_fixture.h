// Listings as the server makes them, without a connection: a folder read
// whole and sorted, then written by a renderer piece by piece.
#pragma once

#include "server/engine/listing_reader.h"
#include "server/engine/listing_stream.h"

#include <fcntl.h>

#include <memory>
#include <string>

inline ListingEntries ReadListing(const std::string& folder, const HiddenFolders& hidden = {},
                                  HiddenNames hiddenNames = HiddenNames::Hide, ListingOrder order = {})
{
    UniqueFd place(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ListingReader reader(folder, place, hidden, hiddenNames);
    while (!reader.Step(7)) {
    }
    ListingEntries entries = std::move(reader.entries());
    entries.Sort(order);
    return entries;
}

// Every piece the stream makes, joined.
inline std::string RenderWhole(ListingEntries entries, std::unique_ptr<ListingRenderer> renderer,
                               size_t pieceBytes = 512)
{
    ListingStream stream(std::move(entries), std::move(renderer), pieceBytes);
    std::string body;
    for (std::string_view piece = stream.NextPiece(); !piece.empty(); piece = stream.NextPiece())
        body += piece;
    return body;
}
