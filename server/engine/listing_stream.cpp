/*
 * Produces a rendered listing in pieces. Each NextPiece call clears the one buffer and moves
 * through Head, Entries, End and Done, appending through the renderer until the piece reaches
 * pieceBytes. After Done, each call returns an empty piece.
 */
#include "server/engine/listing_stream.h"

ListingStream::ListingStream(ListingEntries entries, std::unique_ptr<ListingRenderer> renderer, size_t pieceBytes)
    : entries_(std::move(entries)), renderer_(std::move(renderer)), pieceBytes_(pieceBytes)
{
}

std::string_view ListingStream::NextPiece()
{
    piece_.clear();
    if (part_ == Part::Head) {
        renderer_->AppendHead(piece_);
        part_ = Part::Entries;
    }
    while (part_ == Part::Entries && piece_.size() < pieceBytes_) {
        if (next_ == entries_.size()) {
            part_ = Part::End;
            break;
        }
        renderer_->AppendEntry(piece_, entries_[next_++]);
    }
    if (part_ == Part::End && piece_.size() < pieceBytes_) {
        renderer_->AppendEnd(piece_);
        part_ = Part::Done;
        entries_ = {};  // the memory goes as soon as the last piece is made
    }
    return piece_;
}
