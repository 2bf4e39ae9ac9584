// The classic page of a folder listing: a preformatted table of the
// folder's entries (date, size, icon, link), folders before files. Names and
// the request path are HTML-escaped and links percent-encoded, so that no
// file name, however chosen, can add markup to the page.
#pragma once

#include "server/engine/listing_entries.h"
#include "server/engine/listing_stream.h"

#include <string>
#include <string_view>

// What the pages show around the entries.
struct ListingDecor {
    std::string ownerName;   // the page title
    std::string backButton;  // HTML snippet after the title (the classic page's)
    std::string catScript;   // HTML snippet after the heading; empty for none
};

class ClassicListingPage : public ListingRenderer {
public:
    ClassicListingPage(ListingDecor decor, std::string_view requestPath);
    void AppendHead(std::string& out) override;
    // An entry whose date cannot be shown is left out.
    void AppendEntry(std::string& out, const ListingEntry& entry) override;
    // A page without a single line says "empty".
    void AppendEnd(std::string& out) override;

private:
    ListingDecor decor_;
    std::string requestPath_;
    std::string linkPrefix_;
    bool anyLine_ = false;
};

// The pieces of the page.
void AppendListingHead(std::string& page, const ListingDecor& decor, std::string_view requestPath);
// `linkPrefix` is the request path, percent-encoded. False when the entry's
// date cannot be shown: it is then left out.
bool AppendEntryLine(std::string& lines, const ListingEntry& entry, std::string_view linkPrefix);
