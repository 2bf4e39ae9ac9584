// Hit records: what a record holds for each kind of answer, the merge rule
// of the hit list, and the kinds with their protected variants.
#include "server/core/hit_records.h"

#include "server/engine/request.h"
#include "server/engine/resolve.h"
#include "tests/server/engine/fake_context.h"

#include <gtest/gtest.h>

namespace {

// One context shared by every Request that RequestFor builds; the tests only hand it to the
// Request constructor.
FakeContext g_context;

// Fields follow the order the cases fill them by position. A case like {"/a", "/www/a", 200, 1}
// sets url, file, status and bytes and leaves the rest at these defaults: no referer, Root folder,
// not a program, not authenticated.
struct Hit {
    std::string url;
    std::string file;  // resolved file path
    int status = 200;
    uint64_t bytes = 0;
    time_t when = 0;
    std::string referer = {};
    uint32_t attributes = 0;  // of the target
    FolderKind kind = FolderKind::Root;
    bool program = false;
    bool authenticated = false;
};

// The referer goes through ParseHeaderLine only when set, so an empty one leaves the request with
// no Referer header at all. The fixed remote host is what a 401 record shows in place of the
// referer.
Request RequestFor(const Hit& hit)
{
    Request request(g_context);
    request.path = hit.url;
    request.filePath = hit.file;
    request.status = hit.status;
    request.bytesSent = hit.bytes;
    request.requestTime = hit.when;
    request.fileAttributes = hit.attributes;
    request.folder.kind = hit.kind;
    request.executable.runAsProgram = hit.program;
    request.authenticated = hit.authenticated;
    request.remoteHost = "client.example";
    if (!hit.referer.empty())
        request.ParseHeaderLine("Referer: " + hit.referer);
    return request;
}

// Each call builds a fresh Request, so one step can turn the same Hit into two records, as the
// merge test does for Contains and then AddHit.
HitRecord RecordOf(const Hit& hit)
{
    return HitRecord(RequestFor(hit));
}

// The rows top first, as "name|folder|hits|total|referer".
std::vector<std::string> Rows(const HitRecords& records)
{
    std::vector<std::string> rows;
    for (size_t i = 0; i < records.size(); ++i) {
        const HitRecord& row = records.row(i);
        // An empty referer leaves the row ending in "|", as in "a|/www/|1|1|".
        rows.push_back(row.name + "|" + row.folder + "|" + std::to_string(row.hits) + "|" +
                       std::to_string(row.totalSize) + "|" + row.referer);
    }
    return rows;
}

}  // namespace

// For a served file, the name is the path after its last slash and the folder is the path up to
// it. A 3xx or 4xx answer instead shows its status text as the name and the URL as the folder.
// isProgram needs both run-as-program and the scripts folder, and the all-ones attributes value
// does not count as a folder.
TEST(HitRecord, IsMadeFromTheAnsweredRequest)
{
    struct Case {
        const char* what;
        Hit hit;
        const char* name;
        const char* folder;
        const char* referer;
        bool isFolder;
        bool isProgram;
        // Expected GetHitKind: 0 file, 1 folder, 2 program, 3 error, 4 redirect, and 6 for the
        // protected file (0 plus the protected offset).
        int kind;
    } const cases[] = {
        {"served file",
         {"/docs/Page.html", "/srv/www/docs/Page.html", 200, 10, 0, "http://a/b"},
         "Page.html",
         "/srv/www/docs/",
         "http://a/b",
         false,
         false,
         0},
        {"listed folder",
         {"/docs/", "/srv/www/docs/", 200, 0, 0, "", file_attributes::kDirectory},
         "",
         "/srv/www/docs/",
         "",
         true,
         false,
         1},
        {"attributes unknown: not a folder",
         {"/docs/", "/srv/www/docs/", 200, 0, 0, "", 0xFFFFFFFF},
         "",
         "/srv/www/docs/",
         "",
         false,
         false,
         0},
        {"program from the scripts folder",
         {"/scripts/run.cgi", "/srv/www/scripts/run.cgi", 0, 0, 0, "", 0, FolderKind::Scripts, true},
         "run.cgi",
         "/srv/www/scripts/",
         "",
         false,
         true,
         2},
        {"run-as-program outside the scripts folder",
         {"/page.php", "/srv/www/page.php", 200, 0, 0, "", 0, FolderKind::Root, true},
         "page.php",
         "/srv/www/",
         "",
         false,
         false,
         0},
        {"missing file", {"/nothing.html", "", 404}, "404 Not Found", "/nothing.html", "", false, false, 3},
        {"redirect to the default document",
         {"/docs", "/srv/www/docs/", 302, 0, 0, "", file_attributes::kDirectory},
         "302 Redirection",
         "/docs",
         "",
         false,
         false,
         4},
        {"401 shows the client's host as referer",
         {"/private/", "", 401, 0, 0, "http://a/b"},
         "401 Authorization Required",
         "/private/",
         "client.example",
         false,
         false,
         3},
        {"status without a text", {"/odd", "", 0}, "", "/odd", "", false, false, 0},
        {"protected document",
         {"/p/a.html", "/srv/p/a.html", 200, 0, 0, "", 0, FolderKind::Share, false, true},
         "a.html",
         "/srv/p/",
         "",
         false,
         false,
         6},
    };
    // Every fresh record counts one hit and keeps the URL as it was sent.
    for (const Case& c : cases) {
        HitRecord record = RecordOf(c.hit);
        EXPECT_EQ(record.name, c.name) << c.what;
        EXPECT_EQ(record.folder, c.folder) << c.what;
        EXPECT_EQ(record.referer, c.referer) << c.what;
        EXPECT_EQ(record.url, c.hit.url) << c.what;
        EXPECT_EQ(record.isFolder, c.isFolder) << c.what;
        EXPECT_EQ(record.isProgram, c.isProgram) << c.what;
        EXPECT_EQ(record.hits, 1) << c.what;
        EXPECT_EQ(GetHitKind(record), c.kind) << c.what;
    }
}

// Rows are keyed by name and folder, compared without case; a 404 row's folder is its URL, so
// "/gone.html" and "/lost.html" stay apart. A new key goes on top as row 0 and pushes the others
// down. A merge stays at its row, takes the newest request's name, folder and referer, and sums
// sizes: 100 + 20 + 3 = 123 bytes over three fetches.
TEST(HitRecords, MergeByNameAndFolderIgnoringCaseNewestRowFirst)
{
    struct Step {
        const char* what;
        Hit hit;
        // The row the step touched, counted after the step, and whether the step made a new row.
        HitRecords::Change change;
        std::vector<std::string> rows;  // top first, after the step
    } const steps[] = {
        {"first fetch: a new row",
         {"/a.html", "/www/a.html", 200, 100, 1000, "http://x/one"},
         {0, true},
         {"a.html|/www/|1|100|http://x/one"}},
        {"second fetch merges",
         {"/a.html", "/www/a.html", 200, 20, 1001, "http://x/two"},
         {0, false},
         {"a.html|/www/|2|120|http://x/two"}},
        {"same file name in another folder: a second row",
         {"/sub/a.html", "/www/sub/a.html", 200, 5, 1002},
         {0, true},
         {"a.html|/www/sub/|1|5|", "a.html|/www/|2|120|http://x/two"}},
        {"third fetch, URL in other case, merges in place",
         {"/A.HTML", "/WWW/A.html", 200, 3, 1003, "http://x/3"},
         {1, false},
         {"a.html|/www/sub/|1|5|", "A.html|/WWW/|3|123|http://x/3"}},
        {"a missing URL",
         {"/gone.html", "", 404, 50, 1004},
         {0, true},
         {"404 Not Found|/gone.html|1|50|", "a.html|/www/sub/|1|5|", "A.html|/WWW/|3|123|http://x/3"}},
        {"another missing URL: another row",
         {"/lost.html", "", 404, 50, 1005},
         {0, true},
         {"404 Not Found|/lost.html|1|50|", "404 Not Found|/gone.html|1|50|", "a.html|/www/sub/|1|5|",
          "A.html|/WWW/|3|123|http://x/3"}},
        {"repeating a missing URL merges into its row",
         {"/gone.html", "", 404, 50, 1006},
         {1, false},
         {"404 Not Found|/lost.html|1|50|", "404 Not Found|/gone.html|2|100|", "a.html|/www/sub/|1|5|",
          "A.html|/WWW/|3|123|http://x/3"}},
    };
    HitRecords records;
    for (const Step& step : steps) {
        // Contains is asked first, with a separate record, and must be true exactly when AddHit
        // will merge rather than insert.
        EXPECT_EQ(records.Contains(RecordOf(step.hit)), !step.change.inserted) << step.what;
        HitRecords::Change change = records.AddHit(RecordOf(step.hit));
        EXPECT_EQ(change.row, step.change.row) << step.what;
        EXPECT_EQ(change.inserted, step.change.inserted) << step.what;
        EXPECT_EQ(Rows(records), step.rows) << step.what;
    }
    // The merged row carries the newest request's time and status.
    EXPECT_EQ(records.row(3).lastHit, 1003);
    EXPECT_EQ(records.row(1).lastHit, 1006);
}

// DeleteRow removes the key, so "b" comes back as a new row on top with one hit. Meanwhile "a"
// still merges at the bottom, reaching two hits.
TEST(HitRecords, DeletedRowsStartAgainAndOthersStillMerge)
{
    HitRecords records;
    records.AddHit(RecordOf({"/a", "/www/a", 200, 1}));
    records.AddHit(RecordOf({"/b", "/www/b", 200, 1}));
    records.AddHit(RecordOf({"/c", "/www/c", 200, 1}));
    records.DeleteRow(1);  // "b"
    // An index past the end is ignored.
    records.DeleteRow(7);  // no such row
    EXPECT_EQ(Rows(records), (std::vector<std::string>{"c|/www/|1|1|", "a|/www/|1|1|"}));

    EXPECT_FALSE(records.AddHit(RecordOf({"/a", "/www/a", 200, 1})).inserted);
    EXPECT_TRUE(records.AddHit(RecordOf({"/b", "/www/b", 200, 1})).inserted);
    EXPECT_EQ(Rows(records), (std::vector<std::string>{"b|/www/|1|1|", "c|/www/|1|1|", "a|/www/|2|2|"}));

    // Clear drops every row, so the next hit of "a" starts again at one.
    records.Clear();
    EXPECT_EQ(records.size(), 0u);
    EXPECT_TRUE(records.AddHit(RecordOf({"/a", "/www/a", 200, 1})).inserted);
    EXPECT_EQ(records.row(0).hits, 1);
}

TEST(HitRecords, AtTheLimitTheRowHitLeastRecentlyGoes)
{
    // Three rows at most. Which row goes depends on when each was last hit, not on its place:
    // after "a" is hit again, the recency order from oldest is b, c, a, so "d" pushes out "b".
    HitRecords records(3);
    for (const char* name : {"/a", "/b", "/c"})
        records.AddHit(RecordOf({name, std::string("/www") + name, 200, 1}));
    records.AddHit(RecordOf({"/a", "/www/a", 200, 1}));  // "a" is now the most recent
    HitRecords::Change change = records.AddHit(RecordOf({"/d", "/www/d", 200, 1}));
    EXPECT_TRUE(change.inserted);
    // The index "b" had before "d" went on top.
    EXPECT_EQ(change.droppedRow, std::optional<size_t>(1));  // "b", between "c" and "a"
    EXPECT_EQ(Rows(records), (std::vector<std::string>{"d|/www/|1|1|", "c|/www/|1|1|", "a|/www/|2|2|"}));
    EXPECT_EQ(records.AddHit(RecordOf({"/c", "/www/c", 200, 1})).row, 1u);  // merges in place, no drop
    EXPECT_EQ(records.AddHit(RecordOf({"/c", "/www/c", 200, 1})).droppedRow, std::nullopt);

    // Lowering the limit drops the surplus at once by the same recency rule. "c", hit twice more
    // by now, keeps row 1 with three hits.
    records.SetLimit(2);  // "a" was hit before "d" and "c"
    EXPECT_EQ(Rows(records), (std::vector<std::string>{"d|/www/|1|1|", "c|/www/|3|3|"}));

    // Many distinct targets: the count stays at the limit.
    HitRecords bounded(100);
    // With all 1000 URLs distinct, each insertion past 100 drops the oldest row. The newest 100
    // remain, with /missing/999 on top and /missing/900 at the bottom.
    for (int i = 0; i < 1000; ++i)
        bounded.AddHit(RecordOf({"/missing/" + std::to_string(i), "", 404, 10}));
    EXPECT_EQ(bounded.size(), 100u);
    EXPECT_EQ(bounded.row(0).folder, "/missing/999");
    EXPECT_EQ(bounded.row(99).folder, "/missing/900");
}

TEST(HitRecords, SortReordersRowsStablyAndMergingStillFindsThem)
{
    HitRecords records;
    records.AddHit(RecordOf({"/a", "/www/a", 200, 1}));
    records.AddHit(RecordOf({"/b", "/www/b", 200, 1}));
    records.AddHit(RecordOf({"/b", "/www/b", 200, 1}));
    records.AddHit(RecordOf({"/c", "/www/c", 200, 1}));
    ASSERT_EQ(Rows(records), (std::vector<std::string>{"c|/www/|1|1|", "b|/www/|2|2|", "a|/www/|1|1|"}));

    std::vector<size_t> moved = records.Sort([](const HitRecord& x, const HitRecord& y) { return x.hits > y.hits; });
    // "b" comes up; "c" and "a", equal, keep their order.
    EXPECT_EQ(Rows(records), (std::vector<std::string>{"b|/www/|2|2|", "c|/www/|1|1|", "a|/www/|1|1|"}));
    // Sort takes a less-than comparator and returns, indexed by old row, each row's new row. "c"
    // moved from 0 to 1, "b" from 1 to 0, and "a" stayed at 2.
    EXPECT_EQ(moved, (std::vector<size_t>{1, 0, 2}));

    // The lookup follows the sorted order, so "a" is found at its new place, row 2. A new "d" then
    // goes on top, which moves "a" to row 3 with two hits.
    HitRecords::Change change = records.AddHit(RecordOf({"/a", "/www/a", 200, 1}));
    EXPECT_EQ(change.row, 2u);
    EXPECT_FALSE(change.inserted);
    EXPECT_TRUE(records.AddHit(RecordOf({"/d", "/www/d", 200, 1})).inserted);
    EXPECT_EQ(records.row(0).name, "d");
    EXPECT_EQ(records.row(3).hits, 2);
}

// Notes each change a display is told of, in order.
class ChangeLog : public HitRecordsObserver {
public:
    // One entry per observer call, in the order the calls come; begin and end calls arrive in
    // pairs around each insertion, removal, reset and reorder.
    std::vector<std::string> changes;

private:
    void BeginInsertTop(size_t count) override { changes.push_back("insert " + std::to_string(count)); }
    void EndInsert() override { changes.push_back("inserted"); }
    void BeginRemove(size_t row) override { changes.push_back("remove " + std::to_string(row)); }
    void EndRemove() override { changes.push_back("removed"); }
    // first and last are both inclusive, so a single row shows as "changed 4-4".
    void RowsChanged(size_t first, size_t last) override
    {
        changes.push_back("changed " + std::to_string(first) + "-" + std::to_string(last));
    }
    void BeginReset() override { changes.push_back("reset"); }
    void EndReset() override { changes.push_back("was reset"); }
    void BeginReorder() override { changes.push_back("reorder"); }
    // Only the size of the map is noted; for two rows this gives "reordered 2".
    void EndReorder(const std::vector<size_t>& newRowOf) override
    {
        changes.push_back("reordered " + std::to_string(newRowOf.size()));
    }
};

// The URL and Referer the client sent are cut to at most kMaxHitTextBytes and end with kCutMarker.
// When the cut would split a multi-byte UTF-8 character, it backs off to that character's start.
TEST(HitRecord, KeepsWhatTheClientSentCutToABoundWithAMarker)
{
    const std::string longUrl = "/missing/" + std::string(30'000, 'u');
    const std::string longReferer = "http://r/" + std::string(30'000, 'r');
    // Two-byte characters across the cut: it falls before a whole character.
    const std::string accents = "/" + std::string(20, 'a') + [] {
        std::string text;
        for (int i = 0; i < 1000; ++i)
            text += "\xC3\xA9";
        return text;
    }();
    // Even under a folder this long, folder and name together still give the whole file path.
    const std::string longFolder = "/srv/" + std::string(1500, 'f') + "/";
    // A Referer of exactly the bound is kept whole.
    const std::string exact(kMaxHitTextBytes, 'x');
    struct Case {
        const char* what;
        Hit hit;
        bool urlCut;
        bool refererCut;
    } const cases[] = {
        {"missing URL and Referer, 30 KB each", {longUrl, "", 404, 0, 0, longReferer}, true, true},
        {"served file under a long folder", {longUrl, longFolder + "a.html", 200, 0, 0, exact}, true, false},
        {"URL of two-byte characters", {accents, "", 404}, true, false},
        {"short texts are kept whole", {"/a.html", "/www/a.html", 200, 0, 0, "http://x/"}, false, false},
    };
    // When no cut is expected, the text must match byte for byte.
    auto checkCut = [](const std::string& kept, const std::string& sent, bool cut, const char* what) {
        if (!cut) {
            EXPECT_EQ(kept, sent) << what;
            return;
        }
        EXPECT_LE(kept.size(), kMaxHitTextBytes) << what;
        // The head may fall short of the room left beside the marker by at most three bytes, which
        // is the back-off to a character start.
        EXPECT_GT(kept.size(), kMaxHitTextBytes - kCutMarker.size() - 4) << what;
        ASSERT_TRUE(kept.ends_with(kCutMarker)) << what;
        std::string_view head = std::string_view(kept).substr(0, kept.size() - kCutMarker.size());
        EXPECT_TRUE(sent.starts_with(head)) << what;
        // In this input every 0xC3 byte is followed by one 0xA9, so equal counts mean no two-byte
        // character was split at the cut.
        EXPECT_EQ(std::count(head.begin(), head.end(), '\xC3'), std::count(head.begin(), head.end(), '\xA9')) << what;
    };
    for (const Case& c : cases) {
        HitRecord record = RecordOf(c.hit);
        checkCut(record.url, c.hit.url, c.urlCut, c.what);
        checkCut(record.referer, c.hit.referer, c.refererCut, c.what);
        if (c.hit.status == 200)
            EXPECT_EQ(record.folder + record.name, c.hit.file) << c.what;  // a path on disk, opened from the list
        else
            EXPECT_EQ(record.folder, record.url) << c.what;
    }
}

TEST(HitRecords, TheirBytesStayUnderTheByteLimit)
{
    // BytesOf gives the size of one 404 row with a twelve-character URL. Every "/missing/NNN" from
    // 100 to 199 is as long, so ten rows fit and the last ten added remain.
    const size_t oneRow = HitRecords::BytesOf(RecordOf({"/missing/000", "", 404}));
    HitRecords records(1000, 10 * oneRow);
    for (int i = 0; i < 100; ++i)
        records.AddHit(RecordOf({"/missing/" + std::to_string(100 + i), "", 404}));
    EXPECT_EQ(records.size(), 10u);
    EXPECT_LE(records.bytes(), 10 * oneRow);
    EXPECT_EQ(records.row(0).folder, "/missing/199");
    EXPECT_EQ(records.row(9).folder, "/missing/190");

    // A row that grows by a longer Referer pushes out the row hit least
    // recently, never itself.
    ChangeLog log;
    records.SetObserver(&log);
    // "/missing/195" sits at row 4, with rows running from 199 down to 190. Merging a Referer of
    // oneRow bytes grows it past the bound, so the least recently hit row, "/missing/190" at row
    // 9, goes after the merged row's change is announced.
    HitRecords::Change change = records.AddHit(RecordOf({"/missing/195", "", 404, 0, 0, std::string(oneRow, 'r')}));
    EXPECT_FALSE(change.inserted);
    EXPECT_LE(records.bytes(), 10 * oneRow);
    EXPECT_EQ(records.row(change.row).hits, 2);
    EXPECT_EQ(records.row(change.row).folder, "/missing/195");
    EXPECT_EQ(records.size(), 9u);
    EXPECT_EQ(log.changes, (std::vector<std::string>{"changed 4-4", "remove 9", "removed"}));
    records.SetObserver(nullptr);

    // A batch holds to the bound as well.
    std::vector<HitRecord> batch;
    for (int i = 0; i < 30; ++i)
        batch.push_back(RecordOf({"/batch/" + std::to_string(10 + i), "", 404}));
    // AddHits applies the byte bound across the whole batch, and the newest record, "/batch/39",
    // ends on top.
    records.AddHits(std::move(batch));
    EXPECT_LE(records.bytes(), 10 * oneRow);
    EXPECT_EQ(records.row(0).folder, "/batch/39");

    // Lowered, the bound drops rows at once; one row always stays, however big.
    records.SetByteLimit(3 * oneRow);
    EXPECT_EQ(records.size(), 3u);
    // The three kept are the newest: /batch/39 down to /batch/37.
    EXPECT_EQ(records.row(2).folder, "/batch/37");
    // A bound of one byte is below any row's size.
    records.SetByteLimit(1);
    EXPECT_EQ(records.size(), 1u);
    // The new hit still counts as inserted; it replaces the single row instead of being refused.
    EXPECT_TRUE(records.AddHit(RecordOf({"/missing/new", "", 404})).inserted);
    EXPECT_EQ(records.size(), 1u);
    // The byte count follows the rows exactly, and deleting the last row brings it back to zero.
    EXPECT_EQ(records.bytes(), HitRecords::BytesOf(records.row(0)));
    records.DeleteRow(0);
    EXPECT_EQ(records.bytes(), 0u);
}

// Each case starts from rows b then a under a limit of three. In the first, "a" merges at row 1,
// and "c" and "d" are new, with c's repeat merged within the batch. One row short of room, "b"
// goes first; then both new rows go on top in one insertion, "d" above "c", as if added one by
// one.
TEST(HitRecords, ABatchMergesLikeOneByOneAndTellsTheDisplayOfEachChange)
{
    struct Case {
        const char* what;
        std::vector<std::string> batch;  // URLs, oldest first
        std::vector<std::string> rows;
        std::vector<std::string> changes;
    } const cases[] = {
        {"repeats update in place; new targets, merged, come on top in one insertion after the drop",
         {"/c", "/a", "/d", "/c"},
         {"d|/www/|1|1|", "c|/www/|2|2|", "a|/www/|2|2|"},
         {"changed 1-1", "remove 0", "removed", "insert 2", "inserted"}},
        {"repeats only: one change over their rows",
         {"/b", "/a", "/b"},
         {"b|/www/|3|3|", "a|/www/|2|2|"},
         {"changed 0-1"}},
        {"more new targets than the limit: the latest stay",
         {"/c", "/d", "/e", "/f"},
         {"f|/www/|1|1|", "e|/www/|1|1|", "d|/www/|1|1|"},
         {"remove 1", "removed", "remove 0", "removed", "insert 3", "inserted"}},
        {"nothing", {}, {"b|/www/|1|1|", "a|/www/|1|1|"}, {}},
    };
    // In the third case, four new targets exceed the limit. "a" and then "b" are removed, and only
    // the last three, f, e, d, are inserted, so "c" never reaches the display. An empty batch
    // makes no call at all.
    for (const Case& c : cases) {
        HitRecords records(3);
        records.AddHit(RecordOf({"/a", "/www/a", 200, 1}));
        records.AddHit(RecordOf({"/b", "/www/b", 200, 1}));
        ChangeLog log;
        records.SetObserver(&log);
        std::vector<HitRecord> batch;
        for (const std::string& url : c.batch)
            batch.push_back(RecordOf({url, "/www" + url, 200, 1}));
        records.AddHits(std::move(batch));
        EXPECT_EQ(Rows(records), c.rows) << c.what;
        EXPECT_EQ(log.changes, c.changes) << c.what;
    }

    // Every other change, and none once the display has gone.
    HitRecords records(3);
    ChangeLog log;
    records.SetObserver(&log);
    records.AddHit(RecordOf({"/a", "/www/a", 200, 1}));
    records.AddHit(RecordOf({"/b", "/www/b", 200, 1}));
    records.Sort([](const HitRecord& x, const HitRecord& y) { return x.name < y.name; });
    records.DeleteRow(5);
    records.AddHit(RecordOf({"/b", "/www/b", 200, 1}));
    records.DeleteRow(1);
    records.SetLimit(5);
    records.AddHit(RecordOf({"/c", "/www/c", 200, 1}));
    records.SetLimit(1);
    records.Clear();
    // With the observer cleared, the hit of "d" reports nothing.
    records.SetObserver(nullptr);
    records.AddHit(RecordOf({"/d", "/www/d", 200, 1}));
    EXPECT_EQ(log.changes, (std::vector<std::string>{"insert 1", "inserted", "insert 1", "inserted", "reorder",
                                                     "reordered 2", "changed 1-1", "remove 1", "removed", "insert 1",
                                                     "inserted", "reset", "was reset", "reset", "was reset"}));
}

// Joined plainly, both keys would read "ab/x/", so the key must keep name and folder apart.
TEST(HitRecords, NameAndFolderDoNotRunIntoEachOther)
{
    // "ab" in "/x/" and "a" in "b/x/" must stay two rows.
    HitRecords records;
    // Built directly rather than from a request, with only name and folder set.
    HitRecord first;
    first.name = "ab";
    first.folder = "/x/";
    HitRecord second;
    second.name = "a";
    second.folder = "b/x/";
    records.AddHit(first);
    EXPECT_TRUE(records.AddHit(second).inserted);
}

// At status 0 or 200, program is checked first, then folder (only with at least one hit), else
// file. Otherwise the flags are ignored: 100–299 give 5, 300–399 give 4, 400–599 give 3, and
// anything else, such as 42 or 600, gives 5. Protection adds kProtectedKindOffset to each kind.
TEST(HitKind, FollowsStatusFlagsAndProtection)
{
    struct Case {
        int status;
        bool isProgram;
        bool isFolder;
        int hits;
        int kind;  // unprotected; protected is kind + 6
    } const cases[] = {
        {200, true, true, 1, 2},   {0, true, false, 1, 2},    {200, false, true, 1, 1},  {200, false, true, 0, 0},
        {0, false, false, 1, 0},   {200, false, false, 1, 0}, {100, false, false, 1, 5}, {199, false, false, 1, 5},
        {201, true, true, 1, 5},   {206, false, false, 1, 5}, {299, false, false, 1, 5}, {300, false, false, 1, 4},
        {302, false, false, 1, 4}, {304, false, false, 1, 4}, {399, false, false, 1, 4}, {400, true, false, 1, 3},
        {404, false, false, 1, 3}, {599, false, false, 1, 3}, {42, false, false, 1, 5},  {600, false, false, 1, 5},
    };
    for (const Case& c : cases) {
        HitRecord hit;
        hit.status = c.status;
        hit.isProgram = c.isProgram;
        hit.isFolder = c.isFolder;
        hit.hits = c.hits;
        EXPECT_EQ(GetHitKind(hit), c.kind) << "status " << c.status;
        hit.isProtected = true;
        EXPECT_EQ(GetHitKind(hit), c.kind + kProtectedKindOffset) << "protected, status " << c.status;
    }
}
