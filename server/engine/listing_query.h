// What a visitor asks of a folder listing: the order, through the query
// form Apache's listings use ("?C=M;O=D"), so that sorted views can be
// bookmarked; and the form, HTML or JSON ("?format=json", or an Accept
// header that prefers JSON).
#pragma once

#include "server/engine/listing_entries.h"

#include <optional>
#include <string_view>

enum class ListingForm { Html, Json };

struct ListingQuery {
    ListingOrder order;
    std::optional<ListingForm> form;  // nothing: the Accept header decides
    bool archive = false;             // the folder as one ZIP archive instead
};

// Pairs separated by ";" or "&", names and values percent-decoded and read
// ignoring case: "C" is N (name), M (modified) or S (size), "O" is A or D,
// "format" is json or html, "download" is zip. Other names are ignored, and
// so is a value
// that is none of these: what it would have set keeps its default (by
// name, ascending, the form from Accept).
ListingQuery ParseListingQuery(std::string_view rawQuery);

// JSON when the Accept header lists application/json with a quality above
// 0 and not below that of text/html; HTML otherwise, also for "*/*" and
// for no header at all.
ListingForm FormAccepted(std::string_view accept);

// The query's form when it names one, else the Accept header's.
ListingForm ChooseListingForm(const ListingQuery& query, std::string_view accept);

// The query that asks for `order` ("C=S;O=D").
std::string_view OrderQuery(ListingOrder order);
