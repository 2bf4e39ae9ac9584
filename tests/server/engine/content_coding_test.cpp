/*
 * The tests cover two gzip decisions: which media types are worth compressing, and whether an
 * Accept-Encoding value lets the server answer with gzip.
 */
#include "server/engine/content_coding.h"

#include <gtest/gtest.h>

// Types compare without regard to case, and parameters after ';' are ignored. Text, JSON, XML,
// JavaScript, and +xml or +json types are compressible, while already packed formats are not. A
// value with no slash, or an empty one, is not compressible.
TEST(ContentCoding, TextIsCompressedAndWhatIsCompressedAlreadyIsNot)
{
    struct {
        std::string_view type;
        bool compressible;
    } cases[] = {
        {"text/html", true},
        {"text/css; charset=utf-8", true},
        {"Text/Plain", true},
        {"application/javascript", true},
        {"application/json", true},
        {"image/svg+xml", true},
        {"application/rss+xml", true},
        {"application/manifest+json", true},
        {"application/xml", true},
        {"image/jpeg", false},
        {"image/png", false},
        {"application/zip", false},
        {"application/gzip", false},
        {"video/mp4", false},
        {"application/octet-stream", false},
        {"text", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCompressibleType(c.type), c.compressible) << c.type;
}

// gzip or x-gzip in any case counts unless its q is 0. "*" counts only when gzip is not named with
// q=0. Tokens must match whole, so gzipx does not count.
TEST(ContentCoding, GzipIsTakenWhenTheClientNamesItWithAQualityAboveZero)
{
    struct {
        std::string_view acceptEncoding;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br, zstd", true},  // a browser
        {"deflate, gzip", true},            // curl --compressed
        {"GZIP", true},
        {"x-gzip", true},
        {"gzip;q=0.5", true},
        {"br;q=1.0, gzip;q=0.8, *;q=0.1", true},
        {"*", true},
        {"gzip;q=0", false},
        {"*, gzip;q=0", false},  // named, it overrules "*"
        {"*;q=0", false},
        {"identity", false},
        {"br", false},
        {"gzipx", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AcceptsGzip(c.acceptEncoding), c.gzip) << c.acceptEncoding;
}
