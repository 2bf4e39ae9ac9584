// The table page of a folder listing: readable on a phone and on a desktop,
// light or dark as the visitor's system prefers, folders first, sizes in
// KiB/MiB/GiB and dates in ISO form (UTC). The column heads are links that
// sort by name, date or size ("?C=M;O=D"), and a filter box narrows the
// rows as one types; without JavaScript the box stays hidden and the page
// is a plain table. Names are HTML-escaped and links percent-encoded, as on
// the classic page.
#pragma once

#include "server/engine/listing_entries.h"
#include "server/engine/listing_page.h"
#include "server/engine/listing_stream.h"

#include <cstdint>
#include <string>
#include <string_view>

// Whether the page offers the folder as one ZIP download.
enum class FolderDownload { Offered, NotOffered };

class ModernListingPage : public ListingRenderer {
public:
    ModernListingPage(ListingDecor decor, std::string_view requestPath, ListingOrder order, FolderDownload download);
    void AppendHead(std::string& out) override;
    // ".." is not a row: the page links the parent folder above the table.
    void AppendEntry(std::string& out, const ListingEntry& entry) override;
    // The count of folders and files, or that the folder is empty, then the
    // filter's script.
    void AppendEnd(std::string& out) override;

private:
    void AppendHeading(std::string& out) const;
    void AppendColumnHead(std::string& out, std::string_view label, SortKey key) const;

    ListingDecor decor_;
    std::string requestPath_;
    std::string linkPrefix_;
    ListingOrder order_;
    FolderDownload download_;
    size_t folders_ = 0;
    size_t files_ = 0;
};

// "512 B", "1.5 KiB", "20.0 MiB": one decimal from KiB up.
std::string BinaryByteText(uint64_t count);
