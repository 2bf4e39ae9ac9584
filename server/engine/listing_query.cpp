/*
 * Turns a listing request's query string and Accept header into a ListingQuery. ParseListingQuery
 * splits the query into name=value pairs for TakePair to apply, and FormAccepted weighs JSON
 * against HTML in the Accept header. ChooseListingForm lets a form named in the query override
 * that header. OrderQuery goes the other way, giving the query text for an order so that pages can
 * link to sorted views.
 */
#include "server/engine/listing_query.h"

#include "server/engine/quality_value.h"
#include "support/text.h"
#include "support/url.h"

#include <string>

namespace {

std::optional<SortKey> SortKeyNamed(std::string_view value)
{
    if (EqualsIgnoreCase(value, "N"))
        return SortKey::Name;
    if (EqualsIgnoreCase(value, "M"))
        return SortKey::Modified;
    if (EqualsIgnoreCase(value, "S"))
        return SortKey::Size;
    return std::nullopt;
}

std::optional<SortOrder> SortOrderNamed(std::string_view value)
{
    if (EqualsIgnoreCase(value, "A"))
        return SortOrder::Ascending;
    if (EqualsIgnoreCase(value, "D"))
        return SortOrder::Descending;
    return std::nullopt;
}

std::optional<ListingForm> FormNamed(std::string_view value)
{
    if (EqualsIgnoreCase(value, "json"))
        return ListingForm::Json;
    if (EqualsIgnoreCase(value, "html"))
        return ListingForm::Html;
    return std::nullopt;
}

void TakePair(ListingQuery& query, std::string_view name, std::string_view value)
{
    if (EqualsIgnoreCase(name, "C")) {
        if (std::optional<SortKey> key = SortKeyNamed(value))
            query.order.key = *key;
    } else if (EqualsIgnoreCase(name, "O")) {
        if (std::optional<SortOrder> order = SortOrderNamed(value))
            query.order.order = *order;
    } else if (EqualsIgnoreCase(name, "format")) {
        if (std::optional<ListingForm> form = FormNamed(value))
            query.form = form;
    } else if (EqualsIgnoreCase(name, "download")) {
        // Any other download value sets archive back to false, even after an earlier download=zip.
        query.archive = EqualsIgnoreCase(value, "zip");
    }
}

}  // namespace

ListingQuery ParseListingQuery(std::string_view rawQuery)
{
    ListingQuery query;
    // Pairs are applied left to right, so a later pair overrides an earlier one, and a pair
    // without "=" is skipped; "C=S;O=D" orders by size, descending.
    while (!rawQuery.empty()) {
        size_t end = rawQuery.find_first_of(";&");
        std::string_view pair = rawQuery.substr(0, end);
        rawQuery = end == std::string_view::npos ? std::string_view() : rawQuery.substr(end + 1);
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        TakePair(query, UrlDecode(pair.substr(0, equals)), UrlDecode(pair.substr(equals + 1)));
    }
    return query;
}

ListingForm FormAccepted(std::string_view accept)
{
    double json = 0;
    double html = 0;
    while (!accept.empty()) {
        size_t end = accept.find(',');
        std::string_view range = accept.substr(0, end);
        accept = end == std::string_view::npos ? std::string_view() : accept.substr(end + 1);
        size_t semicolon = range.find(';');
        std::string_view type = TrimView(range.substr(0, semicolon));
        std::string_view parameters = semicolon == std::string_view::npos ? std::string_view()
                                                                          : range.substr(semicolon + 1);
        if (EqualsIgnoreCase(type, "application/json"))
            json = QualityOf(parameters);
        else if (EqualsIgnoreCase(type, "text/html"))
            html = QualityOf(parameters);
    }
    // Ties go to JSON only when its quality is above 0: qualities of 0.5 and 0.5 give JSON.
    return json > 0 && json >= html ? ListingForm::Json : ListingForm::Html;
}

ListingForm ChooseListingForm(const ListingQuery& query, std::string_view accept)
{
    return query.form ? *query.form : FormAccepted(accept);
}

std::string_view OrderQuery(ListingOrder order)
{
    static constexpr std::string_view kQueries[3][2] = {
        {"?C=N;O=A", "?C=N;O=D"}, {"?C=M;O=A", "?C=M;O=D"}, {"?C=S;O=A", "?C=S;O=D"}};
    // The row is SortKey's numeric value; the column is 1 for Descending and 0 otherwise.
    return kQueries[static_cast<int>(order.key)][order.order == SortOrder::Descending];
}
