/*
 * Checks the status-line texts, the HTTP date format and the page sent for an oversized request,
 * each against exact expected strings.
 */
#include "server/engine/http_status.h"

#include <gtest/gtest.h>

TEST(HttpStatus, TextsOfTheStatusTable)
{
    EXPECT_EQ(StatusText(200), "200 OK");
    EXPECT_EQ(StatusText(302), "302 Redirection");
    EXPECT_EQ(StatusText(401), "401 Authorization Required");
    EXPECT_EQ(StatusText(413), "413 Request too big");
    EXPECT_EQ(StatusText(414), "414 URL too big");
    EXPECT_EQ(StatusText(505), "505 Not Supported");
    // A code outside the table comes back as its bare number, with no reason phrase after it.
    EXPECT_EQ(StatusText(299), "299");
}

TEST(HttpStatus, DatesAreEnglishAndUtc)
{
    // Dates are always rendered in UTC with English day and month names, and the range runs from
    // negative times back to year 1 and on past 9999, where the year simply grows to five digits.
    EXPECT_EQ(HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(HttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(HttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
    EXPECT_EQ(HttpDate(-1), "Wed, 31 Dec 1969 23:59:59 GMT");
    EXPECT_EQ(HttpDate(-62135596800), "Mon, 01 Jan 0001 00:00:00 GMT");
    EXPECT_EQ(HttpDate(253402300799), "Fri, 31 Dec 9999 23:59:59 GMT");
    EXPECT_EQ(HttpDate(253402300800), "Sat, 01 Jan 10000 00:00:00 GMT");
}

TEST(HttpStatus, TooBigPageCarriesTheLengthAndTheLimitInMib)
{
    // The length is printed as given, even -1, and the limit 4 * 1048576 bytes divides to 4.0 MiB
    // with one decimal place.
    EXPECT_EQ(TooBigPage(-1, 4 * 1048576),
              "<html><title>Request Too Big</title><h2><body><title>Request Too Big</title></h2><p>\n"
              "<body><h1><center>Request -1 is Too Big to Process</center></h1>"
              "<p><center>The largest upload taken is 4.0 MiB.</center></p></body>");
    // 1572864 is 1.5 * 1048576, so the limit shows as 1.5 MiB.
    EXPECT_NE(TooBigPage(5000000, 1572864).find("1.5 MiB"), std::string::npos);
}
