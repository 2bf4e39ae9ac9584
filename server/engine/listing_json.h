// A folder listing as JSON, for programs:
//   {"path":"/share/","entries":[
//   {"name":"a b.txt","folder":false,"size":3,"modified":"2024-05-01T12:00:07Z","mtime":1714564807,
//    "link":"/share/a%20b.txt"}, ...]}
// "size" is null for a folder, "mtime" the Unix seconds of "modified"
// (UTC). A folder's link ends in "/". ".." is not an entry. Names are
// UTF-8: bytes that are not become U+FFFD in "name", while "link" keeps
// every byte percent-encoded, so it always reaches the entry.
#pragma once

#include "server/engine/listing_stream.h"

#include <string>
#include <string_view>

class ListingJson : public ListingRenderer {
public:
    explicit ListingJson(std::string_view requestPath);
    void AppendHead(std::string& out) override;
    void AppendEntry(std::string& out, const ListingEntry& entry) override;
    void AppendEnd(std::string& out) override;

private:
    std::string requestPath_;
    std::string linkPrefix_;
    bool anyEntry_ = false;
};
