/*
 * Writes a listing as one JSON object over three calls: AppendHead once, AppendEntry for each
 * entry, then AppendEnd. anyEntry_ decides whether a comma comes before an entry. The link prefix
 * is the request path, percent-encoded once in the constructor.
 */
#include "server/engine/listing_json.h"

#include "support/civil_time.h"
#include "support/json_text.h"
#include "support/url.h"

ListingJson::ListingJson(std::string_view requestPath) : requestPath_(requestPath), linkPrefix_(UrlEncode(requestPath))
{
}

void ListingJson::AppendHead(std::string& out)
{
    out += "{\"path\":";
    AppendJsonString(out, requestPath_);
    out += ",\"entries\":[";
}

void ListingJson::AppendEntry(std::string& out, const ListingEntry& entry)
{
    if (entry.name == "..")
        return;
    out += anyEntry_ ? ",\n{\"name\":" : "\n{\"name\":";
    anyEntry_ = true;
    AppendJsonString(out, entry.name);
    out += entry.isFolder ? ",\"folder\":true,\"size\":null" : ",\"folder\":false,\"size\":";
    if (!entry.isFolder)
        out += std::to_string(entry.size);
    out += ",\"modified\":\"";
    AppendIso8601Utc(out, entry.modified);
    out += "\",\"mtime\":";
    out += std::to_string(static_cast<int64_t>(entry.modified));
    // The link is made of unreserved characters, "/" and %XX only.
    out += ",\"link\":\"";
    out += linkPrefix_;
    out += UrlEncode(entry.name);
    if (entry.isFolder)
        out += '/';
    out += "\"}";
}

void ListingJson::AppendEnd(std::string& out)
{
    // When no entry was written, the output is {"path":...,"entries":[]} followed by a newline.
    out += anyEntry_ ? "\n]}\n" : "]}\n";
}
