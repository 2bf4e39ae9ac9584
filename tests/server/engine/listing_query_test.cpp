/*
 * Tests the listing query. ParseListingQuery reads a sort key and order, an optional output form
 * and an archive flag from a query string. FormAccepted reads the Accept header, ChooseListingForm
 * lets the query's form override that header, and OrderQuery writes an order back as a query
 * string.
 */
#include "server/engine/listing_query.h"

#include <gtest/gtest.h>

namespace {

// The order used when the query names none.
constexpr ListingOrder kByName{SortKey::Name, SortOrder::Ascending};

}  // namespace

// Pairs are split on ; or &. Names and values ignore case and are percent-decoded, a later pair
// replaces an earlier one, and unknown names are skipped. A key on its own keeps the ascending
// order, and an order on its own keeps sorting by name.
TEST(ListingQuery, OrderAndFormAreReadFromTheQuery)
{
    struct {
        const char* query;
        ListingOrder order;
        std::optional<ListingForm> form;
        const char* what;
    } cases[] = {
        {"", kByName, std::nullopt, "no query"},
        {"C=N;O=A", kByName, std::nullopt, "the default, spelled out"},
        {"C=N;O=D", {SortKey::Name, SortOrder::Descending}, std::nullopt, "Apache's form"},
        {"C=M;O=A", {SortKey::Modified, SortOrder::Ascending}, std::nullopt, "by date"},
        {"C=S;O=D", {SortKey::Size, SortOrder::Descending}, std::nullopt, "by size, largest first"},
        {"C=S&O=D", {SortKey::Size, SortOrder::Descending}, std::nullopt, "pairs joined by &"},
        {"c=m;o=d", {SortKey::Modified, SortOrder::Descending}, std::nullopt, "any case"},
        {"O=D", {SortKey::Name, SortOrder::Descending}, std::nullopt, "order alone"},
        {"C=M", {SortKey::Modified, SortOrder::Ascending}, std::nullopt, "key alone"},
        {"C=%4D;O=%44", {SortKey::Modified, SortOrder::Descending}, std::nullopt, "percent-encoded values"},
        {"format=json", kByName, ListingForm::Json, "JSON asked for"},
        {"format=JSON&C=S", {SortKey::Size, SortOrder::Ascending}, ListingForm::Json, "JSON, sorted"},
        {"format=html", kByName, ListingForm::Html, "HTML asked for"},
        {"C=S;O=D;C=M", {SortKey::Modified, SortOrder::Descending}, std::nullopt, "the last value counts"},
        {"download=zip;C=M", {SortKey::Modified, SortOrder::Ascending}, std::nullopt, "other names ignored"},
    };
    for (const auto& c : cases) {
        ListingQuery query = ParseListingQuery(c.query);
        EXPECT_EQ(query.order, c.order) << c.what;
        EXPECT_EQ(query.form, c.form) << c.what;
    }
}

// Each part falls back on its own: a bad key leaves the order alone, a bad order leaves the key
// alone, and a bad repeated value leaves the earlier good one in place. Values of two letters,
// empty values and pairs without a name or = are all rejected. No bad query sets a form.
TEST(ListingQuery, BadPartsFallBackToTheDefault)
{
    struct {
        const char* query;
        ListingOrder order;
    } cases[] = {
        {"C=X;O=D", {SortKey::Name, SortOrder::Descending}},     // unknown key
        {"C=M;O=Z", {SortKey::Modified, SortOrder::Ascending}},  // unknown order
        {"C=;O=", kByName},
        {"C=NN;O=DD", kByName},
        {"C", kByName},
        {"=N;=D", kByName},
        {";;&&", kByName},
        {"C=S;C=Q", {SortKey::Size, SortOrder::Ascending}},  // a bad value leaves a good one
        {"C=%00;O=%", kByName},
        {"C=N%3BO%3DD", kByName},  // an encoded separator is part of the value
    };
    for (const auto& c : cases) {
        ListingQuery query = ParseListingQuery(c.query);
        EXPECT_EQ(query.order, c.order) << c.query;
        EXPECT_FALSE(query.form) << c.query;
    }
    // A 5000-byte name with a 5000-byte value still parses, to the default.
    EXPECT_EQ(ParseListingQuery(std::string(5000, 'C') + "=" + std::string(5000, 'M')).order, kByName);
    // format accepts only html or json, and a name with no = gives no form.
    EXPECT_FALSE(ParseListingQuery("format=xml").form);
    EXPECT_FALSE(ParseListingQuery("format").form);
}

// JSON is chosen when application/json is listed with a positive quality and no other listed type
// is preferred over it; equal qualities go to JSON. q=0, q=0.000, q=2, q=abc and q=1.0001 all
// leave HTML. Wildcards and look-alike types never choose JSON.
TEST(ListingQuery, AcceptHeaderChoosesJsonOnlyWhenItPrefersIt)
{
    struct {
        const char* accept;
        ListingForm form;
    } cases[] = {
        {"", ListingForm::Html},
        {"*/*", ListingForm::Html},
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", ListingForm::Html},  // a browser
        {"application/json", ListingForm::Json},
        {"Application/JSON", ListingForm::Json},
        {"application/json, text/plain, */*", ListingForm::Json},  // a script's HTTP library
        {"text/html, application/json", ListingForm::Json},        // equal qualities
        {"text/html;q=0.9, application/json", ListingForm::Json},
        {"text/html, application/json;q=0.5", ListingForm::Html},
        {"application/json;q=0", ListingForm::Html},
        {"application/json;q=0.000", ListingForm::Html},
        {"application/json ; charset=utf-8 ; q=0.7", ListingForm::Json},
        {"application/json;q=2", ListingForm::Html},  // not a quality
        {"application/json;q=abc", ListingForm::Html},
        {"application/json;q=1.0001", ListingForm::Html},
        {"application/*", ListingForm::Html},
        {"application/jsonx", ListingForm::Html},
        {",,,", ListingForm::Html},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormAccepted(c.accept), c.form) << c.accept;
}

// A valid format in the query decides the form. With no format, or an unknown one such as xml, the
// Accept header decides.
TEST(ListingQuery, TheQueryFormWinsOverAccept)
{
    EXPECT_EQ(ChooseListingForm(ParseListingQuery("format=html"), "application/json"), ListingForm::Html);
    EXPECT_EQ(ChooseListingForm(ParseListingQuery("format=json"), "text/html"), ListingForm::Json);
    EXPECT_EQ(ChooseListingForm(ParseListingQuery("C=M"), "application/json"), ListingForm::Json);
    EXPECT_EQ(ChooseListingForm(ParseListingQuery("format=xml"), "application/json"), ListingForm::Json);
}

// For all six key and direction pairs, the query text starts with ?, and parsing the rest gives
// back the same order.
TEST(ListingQuery, OrderQueriesReadBackAsTheirOrder)
{
    for (SortKey key : {SortKey::Name, SortKey::Modified, SortKey::Size})
        for (SortOrder order : {SortOrder::Ascending, SortOrder::Descending}) {
            std::string_view query = OrderQuery({key, order});
            ASSERT_TRUE(query.starts_with('?')) << query;
            EXPECT_EQ(ParseListingQuery(query.substr(1)).order, (ListingOrder{key, order})) << query;
        }
    EXPECT_EQ(OrderQuery({SortKey::Modified, SortOrder::Descending}), "?C=M;O=D");
}

// download=zip turns the archive on, with the value matched ignoring case and percent-decoded. Any
// other value, or a later download pair, turns it off.
TEST(ListingQuery, TheArchiveIsAskedForByDownloadZip)
{
    struct {
        const char* query;
        bool archive;
    } cases[] = {
        {"download=zip", true},   {"C=M;download=ZIP", true},
        {"download=%7Aip", true}, {"download=tar", false},
        {"download=", false},     {"download=zip;download=no", false},  // the last value counts
        {"zip", false},           {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseListingQuery(c.query).archive, c.archive) << c.query;
}
