// The hit list's column table: the cells' texts.
#include "shell/window/hit_list/hit_columns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Local time is UTC while it lives.
class UtcZone {
public:
    // Saves any TZ the process already had before switching to UTC, so the destructor can put the
    // caller's zone back instead of leaving UTC in force for later tests.
    UtcZone()
    {
        if (const char* zone = std::getenv("TZ"))
            old_ = zone;
        Set("UTC");
    }
    // Sets the saved zone again, or removes TZ when there was none; tzset makes the C library read
    // TZ again, because localtime keeps the old rules until it does.
    ~UtcZone()
    {
        if (old_)
            Set(old_->c_str());
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    static void Set(const char* zone)
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Empty when TZ was unset at construction, which tells the destructor to unset TZ rather than
    // set it.
    std::optional<std::string> old_;
};

}  // namespace

TEST(HitColumns, CellTexts)
{
    UtcZone utc;
    HitRecord hit;
    hit.name = "index.html";
    hit.folder = "/srv/www/";
    hit.referer = "http://example.org/";
    hit.url = "/index.html";
    // 3*3600 + 4*60 + 5 = 11045 seconds past the epoch, which shows as 03:04:05 under the UTC zone
    // set above.
    hit.lastHit = 3 * 3600 + 4 * 60 + 5;
    // Five billion is more than a 32-bit unsigned value holds, so the size cell must print the
    // whole 64-bit count.
    hit.totalSize = 5'000'000'000;
    hit.hits = 12;
    const std::vector<std::string> expected = {"index.html", "/srv/www/",           "12",         "03:04:05",
                                               "5000000000", "http://example.org/", "/index.html"};
    for (int column = 0; column < kHitColumnCount; ++column)
        EXPECT_EQ(HitCellText(hit, column), expected[column]) << kHitColumns[column].title;

    hit.hits = 0;
    // Column 3 is the time cell, and it is blank while there are no hits.
    EXPECT_EQ(HitCellText(hit, 3), "") << "no time while hits is 0";
    // One past the last column gives an empty text, not a failure.
    EXPECT_EQ(HitCellText(hit, kHitColumnCount), "");
}
