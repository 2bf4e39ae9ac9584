// A listing written while it is sent: the head, then the sorted entries a
// piece at a time as the client takes them, then the end. Only the entry
// list and one piece are held, whatever the size of the folder.
#pragma once

#include "server/engine/generated_body.h"
#include "server/engine/listing_entries.h"

#include <memory>
#include <string>

// One form of listing (the classic page, the table page, JSON).
class ListingRenderer {
public:
    virtual ~ListingRenderer() = default;
    virtual void AppendHead(std::string& out) = 0;
    // An entry the form cannot show is left out.
    virtual void AppendEntry(std::string& out, const ListingEntry& entry) = 0;
    virtual void AppendEnd(std::string& out) = 0;
};

class ListingStream : public GeneratedBody {
public:
    // Pieces are cut after the entry that brings them to `pieceBytes`.
    ListingStream(ListingEntries entries, std::unique_ptr<ListingRenderer> renderer, size_t pieceBytes);
    std::string_view NextPiece() override;

private:
    enum class Part { Head, Entries, End, Done };

    ListingEntries entries_;
    std::unique_ptr<ListingRenderer> renderer_;
    size_t pieceBytes_;
    size_t next_ = 0;
    Part part_ = Part::Head;
    std::string piece_;
};
