// The desktop hit list: the merge of answered requests into rows, the
// seven column orders, the columns' widths under "ViewColumns", the kind
// icons, double-click and the context menus. The views are given settings
// of their own, apart from any profile.
#include "server/core/hit_records.h"
#include "server/engine/request.h"
#include "settings/setting_table.h"
#include "shell/window/hit_list/hit_columns.h"
#include "shell/window/hit_list/hit_icons.h"
#include "shell/window/hit_list/hit_list_model.h"
#include "shell/window/hit_list/hit_list_view.h"
#include "tests/qt_test_classes.h"
#include "tests/scratch_settings.h"
#include "tests/server/engine/fake_context.h"
#include "tests/shell/window/gui_test_support.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// One fake server context, passed to the constructor of every Request that RequestFor builds.
FakeContext g_context;

// The few fields of an answered request that the list reads. Brace lists fill them in order, so
// {"/a.html", "/www/a.html", 200, 100, 1000} gives url, file, status, bytes and time, and program
// stays false.
struct Hit {
    std::string url;
    std::string file;  // resolved file path
    int status = 200;
    uint64_t bytes = 0;
    time_t when = 0;
    bool program = false;
};

// Builds an answered request from a Hit. A program hit gets a Scripts folder and runAsProgram set,
// and any other hit gets a Root folder, which is how these tests tell the two apart.
std::shared_ptr<Request> RequestFor(const Hit& hit)
{
    auto request = std::make_shared<Request>(g_context);
    request->path = hit.url;
    request->filePath = hit.file;
    request->status = hit.status;
    request->bytesSent = hit.bytes;
    request->requestTime = hit.when;
    request->folder.kind = hit.program ? FolderKind::Scripts : FolderKind::Root;
    request->executable.runAsProgram = hit.program;
    return request;
}

// Rows top first as "name|folder|hits|total size" (the cells' texts).
QStringList Rows(const QAbstractItemModel& model)
{
    QStringList rows;
    // Leaves out column 3, the last-hit time, whose text depends on the local zone; column 4 is
    // the total size.
    for (int row = 0; row < model.rowCount(); ++row)
        rows << QStringList{model.index(row, 0).data().toString(), model.index(row, 1).data().toString(),
                            model.index(row, 2).data().toString(), model.index(row, 4).data().toString()}
                    .join(QLatin1Char('|'));
    return rows;
}

// The "Last URL" column, top first: each sort fixture row has its own URL.
QStringList Urls(const QAbstractItemModel& model)
{
    QStringList urls;
    for (int row = 0; row < model.rowCount(); ++row)
        urls << model.index(row, 6).data().toString();
    return urls;
}

// Merges the answered requests into the records in one batch, as the
// document's idle step does.
void AddRequests(HitRecords& records, const std::vector<std::shared_ptr<Request>>& requests)
{
    // Each HitRecord is built from its request, and the whole vector goes to AddHits in one call.
    // The single rowsInserted and dataChanged counts the tests check depend on the merge arriving
    // as one batch.
    std::vector<HitRecord> batch;
    for (const std::shared_ptr<Request>& request : requests)
        batch.emplace_back(*request);
    records.AddHits(std::move(batch));
}

// Builds a record directly, without a request, so the sort fixture can choose status, hits, time
// and size freely. The flags isFolder, isProgram and isProtected are left for callers to set.
HitRecord Record(std::string name, std::string folder, int status, int hits, time_t last, uint64_t total,
                 std::string referer, std::string url)
{
    HitRecord hit;
    hit.name = std::move(name);
    hit.folder = std::move(folder);
    hit.status = status;
    hit.hits = hits;
    hit.lastHit = last;
    hit.totalSize = total;
    hit.referer = std::move(referer);
    hit.url = std::move(url);
    return hit;
}

// Seven rows that each column orders differently; added in this order, so
// the top row is the last one.
void AddSortFixture(HitRecords& records)
{
    // The folder row: empty name, 1 hit, size 0. That makes it last by #Hits and by Total Size,
    // and first by Hit Name.
    HitRecord folder = Record("", "/w/docs/", 200, 1, 300, 0, "", "/docs/");
    folder.isFolder = true;
    // Status 0 and the oldest last-hit time (10), so it is last when sorting by Time Last Hit. It
    // still sorts by name among the served rows.
    HitRecord program = Record("run.cgi", "/w/scripts/", 0, 1, 10, 5, "http://c", "/scripts/run.cgi");
    program.isProgram = true;
    // Added first, so it ends up as the bottom row and wins no ties, because a tie keeps the newer
    // row above.
    records.AddHit(Record("b.html", "/w/", 200, 3, 100, 30, "http://z", "/b.html"));
    records.AddHit(folder);
    // Rows for a missing page and for a redirect are named after their status text. By Hit Name
    // they come after all named rows, 302 before 404.
    records.AddHit(Record("404 Not Found", "/missing", 404, 5, 200, 500, "http://a", "/missing"));
    records.AddHit(Record("A.html", "/w/", 200, 2, 50, 1000, "http://M", "/A.html"));
    records.AddHit(Record("302 Redirection", "/docs", 302, 1, 400, 10, "http://b", "/docs"));
    // "a.html" matches "A.html" when case is ignored, so sorting by Hit Name orders the two by
    // folder, "/v/" before "/w/". Its empty referer ties with the folder's empty referer at the
    // top of Last Refered By.
    records.AddHit(Record("a.html", "/v/", 200, 4, 250, 20, "", "/v/a.html"));
    records.AddHit(program);
}

// Centre of the cell in viewport coordinates, which is where the synthetic mouse and context-menu
// events are sent.
QPoint CellCenter(const QTableView& view, int row, int column)
{
    return view.visualRect(view.model()->index(row, column)).center();
}

// Press, release, double-click, release: what a person's double-click sends.
void DoubleClick(QTableView& view, int row)
{
    // Aims at the In Folder cell. The whole row is what the click selects.
    const QPoint at = CellCenter(view, row, 1);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, view.viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &second);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
}

// The sort fixture's rows in a list on screen; what the list hands to the
// desktop is kept in `handed`.
struct ShownSortFixture {
    // Members are built in declaration order: settings, then records, then the model over them,
    // then the view. SetDesktop swaps the real desktop hand-off for a recorder that always reports
    // success.
    ShownSortFixture()
    {
        AddSortFixture(records);
        view.SetDesktop([this](const std::string& path, DesktopVerb verb) {
            handed.emplace_back(path, verb);
            return true;
        });
        // The view is shown so that visualRect and the header geometry give real positions for the
        // synthetic clicks.
        view.resize(900, 300);
        view.show();
    }

    // Declared before the view, so the store the view was given is destroyed after it.
    ScratchSettings settings;
    HitRecords records;
    HitListModel model{records};
    HitListView view{&model, settings.Store()};
    // Path and verb of each hand-off, in call order.
    std::vector<std::pair<std::string, DesktopVerb>> handed;
};

}  // namespace

class HitListTest : public QObject {
    Q_OBJECT

private slots:

    void NewTargetsGoOnTopRepeatsUpdateTheirRowInPlace()
    {
        HitRecords records;
        HitListModel model(records);
        // The tester checks the model's invariants after every signal during this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // "/A.HTML" with "/WWW/a.html" merges into the "/a.html" row even though the case differs:
        // 2 hits, 100 + 20 = 120 bytes. The folder text follows the latest request. b.html is new,
        // and within one batch the later new target goes higher.
        AddRequests(records, {RequestFor({"/a.html", "/www/a.html", 200, 100, 1000}),
                              RequestFor({"/b.html", "/www/b.html", 200, 7, 1001}),
                              RequestFor({"/A.HTML", "/WWW/a.html", 200, 20, 1002})});
        QCOMPARE(Rows(model), (QStringList{"b.html|/www/|1|7", "a.html|/WWW/|2|120"}));
        // The batch's new targets arrive as one insertion on top.
        QCOMPARE(inserted.size(), 1);
        // rowsInserted carries parent, first and last, so this single signal covers rows 0 through
        // 1.
        QCOMPARE(inserted[0][1].toInt(), 0);
        QCOMPARE(inserted[0][2].toInt(), 1);
        // The merge inside the batch happened before insertion, so it is reported as part of the
        // new rows and not as a change.
        QCOMPARE(changed.size(), 0);

        // A repeat in a later batch changes row 1 in place: 3 hits, 121 bytes, and the folder
        // spelling returns to "/www/".
        AddRequests(records, {RequestFor({"/a.html", "/www/a.html", 200, 1, 1003})});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(Rows(model), (QStringList{"b.html|/www/|1|7", "a.html|/www/|3|121"}));

        // Two missing URLs are two rows; a repeat merges into its own.
        AddRequests(records, {RequestFor({"/gone", "", 404, 50, 1003}), RequestFor({"/lost", "", 404, 50, 1004}),
                              RequestFor({"/gone", "", 404, 50, 1005})});
        // Status rows are keyed by URL: "/gone" twice makes one row with 2 hits and 100 bytes.
        // "/lost" is newer in the batch, so it sits on top.
        QCOMPARE(Rows(model), (QStringList{"404 Not Found|/lost|1|50", "404 Not Found|/gone|2|100", "b.html|/www/|1|7",
                                           "a.html|/www/|3|121"}));

        // After a sort, a repeat still updates its row where the sort put it,
        // and a new target still goes on top.
        model.sort(2);
        // Sorting by #Hits gives a(3), gone(2), then lost and b with 1 hit each, in their earlier
        // order. That puts b at row 3.
        QCOMPARE(Rows(model).first(), QStringLiteral("a.html|/www/|3|121"));
        changed.clear();
        AddRequests(records, {RequestFor({"/b.html", "/www/b.html", 200, 3, 1006}),
                              RequestFor({"/c.html", "/www/c.html", 200, 1, 1007})});
        // b's change is reported at row 3, where the sort put it, before c's insertion on top
        // moves it to row 4. The row is not re-sorted for its new count of 2.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 3);
        QCOMPARE(Rows(model), (QStringList{"c.html|/www/|1|1", "a.html|/www/|3|121", "404 Not Found|/gone|2|100",
                                           "404 Not Found|/lost|1|50", "b.html|/www/|2|10"}));

        // Clearing the records empties the model. The check after it confirms that hits added
        // after a clear start fresh rows.
        records.Clear();
        QCOMPARE(model.rowCount(), 0);
        AddRequests(records, {RequestFor({"/a.html", "/www/a.html", 200, 5, 1010})});
        QCOMPARE(Rows(model), QStringList{"a.html|/www/|1|5"});
    }

    void CellsShowTimeAndIconOfTheKind()
    {
        HitRecords records;
        HitListModel model(records);
        AddRequests(records, {RequestFor({"/a.html", "/www/a.html", 200, 5, 1010})});
        // The expected time comes from localtime_r, so the check holds in whatever zone the test
        // runs.
        tm local{};
        time_t when = 1010;
        ::localtime_r(&when, &local);
        QCOMPARE(model.index(0, 3).data().toString(),
                 QTime(local.tm_hour, local.tm_min, local.tm_sec).toString(QStringLiteral("HH:mm:ss")));
        // Only column 0 has a decoration, the icon for the row's kind.
        QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());
        QStringList titles;
        for (int column = 0; column < model.columnCount(); ++column)
            titles << model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Hit Name", "In Folder", "#Hits", "Time Last Hit", "Total Size",
                                      "Last Refered By", "Last URL"}));
    }

    void SortOrders_data()
    {
        QTest::addColumn<int>("column");
        // Expected URLs top first. In the Hit Name order, a.html and A.html tie on name and are
        // split by folder; run.cgi sorts by name among the served rows; then come 302 and 404.
        QTest::addColumn<QStringList>("urls");
        // Added b.html, docs/, missing, A.html, docs, v/a.html, run.cgi: ties keep that order reversed.
        QTest::newRow("Hit Name: folders, served by name then folder, others by status")
            << 0 << QStringList{"/docs/", "/v/a.html", "/A.html", "/b.html", "/scripts/run.cgi", "/docs", "/missing"};
        // Folders compare as text. A.html and b.html share "/w/", so their tie keeps A.html, the
        // newer row, above.
        QTest::newRow("In Folder") << 1 << QStringList{"/docs",   "/missing", "/v/a.html",       "/A.html",
                                                       "/b.html", "/docs/",   "/scripts/run.cgi"};
        // Worked: 5, 4, 3, 2, then the three 1-hit rows run.cgi, docs and docs/ in reversed add
        // order.
        QTest::newRow("#Hits: most first")
            << 2 << QStringList{"/missing", "/v/a.html", "/b.html", "/A.html", "/scripts/run.cgi", "/docs", "/docs/"};
        // Worked: 400, 300, 250, 200, 100, 50, 10.
        QTest::newRow("Time Last Hit: latest first")
            << 3 << QStringList{"/docs", "/docs/", "/v/a.html", "/missing", "/b.html", "/A.html", "/scripts/run.cgi"};
        // Worked: 1000, 500, 30, 20, 10, 5, 0.
        QTest::newRow("Total Size: largest first")
            << 4 << QStringList{"/A.html", "/missing", "/b.html", "/v/a.html", "/docs", "/scripts/run.cgi", "/docs/"};
        QTest::newRow("Last Refered By, ignoring case")
            << 5 << QStringList{"/v/a.html", "/docs/", "/missing", "/docs", "/scripts/run.cgi", "/A.html", "/b.html"};
        QTest::newRow("Last URL, ignoring case")
            << 6 << QStringList{"/A.html", "/b.html", "/docs", "/docs/", "/missing", "/scripts/run.cgi", "/v/a.html"};
    }

    void SortOrders()
    {
        QFETCH(int, column);
        QFETCH(QStringList, urls);
        HitRecords records;
        HitListModel model(records);
        // The tester watches the model while the fixture is added and sorted.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        AddSortFixture(records);
        model.sort(column);
        QCOMPARE(Urls(model), urls);
        model.sort(column, Qt::DescendingOrder);  // each column has one order
        QCOMPARE(Urls(model), urls);
    }

    void HeaderClickSortsAndKeepsTheSelectionOnItsRow()
    {
        ShownSortFixture fixture;
        HitListModel& model = fixture.model;
        HitListView& view = fixture.view;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.selectRow(0);  // run.cgi
        QHeaderView* header = view.horizontalHeader();
        // A point 10 pixels inside the #Hits section, halfway down the header.
        const QPoint hits(header->sectionViewportPosition(2) + 10, header->height() / 2);
        for (int click = 0; click < 2; ++click) {  // clicking again sorts the same way
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, hits);
            // "/missing" has the most hits (5).
            QCOMPARE(Urls(model).first(), QStringLiteral("/missing"));
        }
        const QModelIndexList selected = view.selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        // The one selected row is still run.cgi, which moved when the sort ran, so the selection
        // follows the record and not the row number.
        QCOMPARE(selected.first().siblingAtColumn(6).data().toString(), QStringLiteral("/scripts/run.cgi"));
    }

    void AtTheLimitTheViewIsToldOfEachRowThatGoes()
    {
        HitRecords records;
        HitListModel model(records);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Set before any hits arrive, so a fourth distinct target evicts one.
        records.SetLimit(3);
        AddRequests(records, {RequestFor({"/a", "/www/a", 200, 1, 1}), RequestFor({"/b", "/www/b", 200, 1, 2}),
                              RequestFor({"/c", "/www/c", 200, 1, 3})});
        // A repeat on "a" at time 4 makes it the most recent. That leaves "b" (time 2) as the
        // least recently hit.
        AddRequests(records, {RequestFor({"/a", "/www/a", 200, 1, 4})});
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // "b" was hit least recently; two new targets in one batch push out "b", then "c".
        AddRequests(records, {RequestFor({"/d", "/www/d", 200, 1, 5}), RequestFor({"/e", "/www/e", 200, 1, 6})});
        // Each evicted row gets its own rowsRemoved signal, even though both evictions came from
        // one batch.
        QCOMPARE(removed.size(), 2);
        // a shows 2 hits and 1 + 1 = 2 bytes.
        QCOMPARE(Rows(model), (QStringList{"e|/www/|1|1", "d|/www/|1|1", "a|/www/|2|2"}));
        AddRequests(records, {RequestFor({"/f", "/www/f", 200, 1, 7})});
        // f evicts a, whose last hit (4) is now the oldest of a, d and e.
        QCOMPARE(Rows(model), (QStringList{"f|/www/|1|1", "e|/www/|1|1", "d|/www/|1|1"}));
        // A lowered "MaxHitRecords" keeps the rows hit last.
        records.SetLimit(1);
        // Lowering the limit trims at once and keeps only f, the most recent hit (7).
        QCOMPARE(Rows(model), QStringList{"f|/www/|1|1"});
    }

    void TwentyThousandRowsMergeByLookup()
    {
        HitRecords records;
        HitListModel model(records);
        HitListView view(&model, settings_.Store());
        view.resize(900, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        constexpr int kRows = 20000;
        // The limit is raised to the row count so no row is evicted while filling.
        records.SetLimit(kRows);
        std::vector<std::shared_ptr<Request>> batch;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "page" + std::to_string(i) + ".html";
            batch.push_back(RequestFor({"/" + name, "/www/" + name, 200, 10, i}));
            // Batches of 500, with the event loop run between them so the shown view keeps up as
            // it would while serving.
            if (batch.size() == 500) {
                AddRequests(records, batch);
                batch.clear();
                QCoreApplication::processEvents();
            }
        }
        const qint64 insertMs = clock.restart();
        QCOMPARE(model.rowCount(), kRows);
        // page0 was added first, so it ends up as the bottom row.
        QCOMPARE(model.index(kRows - 1, 0).data().toString(), QStringLiteral("page0.html"));

        // A repeat hit on the oldest row updates it where it is.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The case differs from the stored "/page0.html", yet it still finds that row and does not
        // add one.
        AddRequests(records, {RequestFor({"/PAGE0.html", "/www/page0.html", 200, 5, kRows})});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), kRows - 1);
        QCOMPARE(model.index(kRows - 1, 2).data().toString(), QStringLiteral("2"));

        // Every target once more, in one batch: no new row, every count 2.
        for (int i = 0; i < kRows; ++i) {
            const std::string name = "page" + std::to_string(i) + ".html";
            // Times continue after kRows so every hit is newer than any before.
            batch.push_back(RequestFor({"/" + name, "/www/" + name, 200, 10, kRows + i}));
        }
        clock.restart();
        AddRequests(records, batch);
        QCoreApplication::processEvents();
        const qint64 mergeMs = clock.elapsed();
        QCOMPARE(inserted.size(), 0);
        // This count includes the earlier single repeat, so the 20000-hit batch added just one.
        QCOMPARE(changed.size(), 2);  // the batch's repeats are one change over their rows
        QCOMPARE(model.rowCount(), kRows);
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("2"));
        // page0 has now had three hits: the first, the single repeat and this batch.
        QCOMPARE(model.index(kRows - 1, 2).data().toString(), QStringLiteral("3"));
        // The times are only printed; no assertion depends on them.
        qInfo("20000 new rows in %lld ms, 20000 repeat hits in %lld ms (not a limit: a loaded machine)", insertMs,
              mergeMs);
    }

    void ViewColumnsRoundTripWithJunkWidths()
    {
        ScratchSettings scratch;
        // The widths are set to zero, all ones, text, unparsable hex and two well-formed values;
        // "Last Refered By" is missing.
        scratch.Write(
            "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer\\ViewColumns]\n"
            "\"Hit Name\"=dword:00000000\n"
            "\"In Folder\"=dword:ffffffff\n"
            "\"#Hits\"=\"wide\"\n"
            "\"Time Last Hit\"=dword:00000064\n"
            "\"Total Size\"=dword:zz\n"
            "\"Last URL\"=dword:0000012c\n");
        HitRecords records;
        HitListModel model(records);
        // The view must be given this section of the written file for the stored widths to come
        // back.
        const SettingsStore columns =
            scratch.Store("Software\\MorvaneUtilities\\WebServer").SubKey(setting::kHitListColumnsKey);
        {
            // Scoped so this view is destroyed before the second one reads the same store.
            HitListView view(&model, columns);
            QList<int> widths;
            for (int column = 0; column < kHitColumnCount; ++column)
                widths << view.columnWidth(column);
            // Only the two well-formed values, 100 and 300, are kept. Every other column takes its
            // default: 150, 200, 50, 60 and 225.
            QCOMPARE(widths, (QList<int>{150, 200, 50, 100, 60, 225, 300}));
            // An absent width is written at once.
            QVERIFY(columns.ExistEntry("Last Refered By"));
            view.setColumnWidth(0, 333);
            view.setColumnWidth(5, 90);
            // Writes every column's current width, including the two changed here.
            view.SaveColumns();
        }
        HitListView again(&model, columns);
        QList<int> widths;
        for (int column = 0; column < kHitColumnCount; ++column)
            widths << again.columnWidth(column);
        // The second view reads back 333 and 90 along with the rest.
        QCOMPARE(widths, (QList<int>{333, 200, 50, 100, 60, 90, 300}));
        uint32_t stored = 0;
        QVERIFY(columns.GetEntry("#Hits", stored));
        // The text value stored for "#Hits" has been replaced by the default width, 50.
        QCOMPARE(stored, 50u);
    }

    void DoubleClickOpensOnlyServedDocuments()
    {
        ShownSortFixture fixture;
        HitListView& view = fixture.view;
        auto& handed = fixture.handed;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Rows top first: run.cgi, v/a.html, docs (302), A.html, missing (404), docs/ (folder), b.html.
        QSignalSpy doubleClicks(&view, &QAbstractItemView::doubleClicked);
        // Rows 0, 2 and 4 are the program, the redirect and the 404. The view still emits
        // doubleClicked for them, but nothing is handed to the desktop.
        for (int row : {0, 2, 4})
            DoubleClick(view, row);
        QCOMPARE(doubleClicks.size(), 3);
        QVERIFY(handed.empty());
        DoubleClick(view, 1);
        DoubleClick(view, 5);
        QCOMPARE(handed.size(), size_t{2});
        // The path handed is the record's folder plus name, which here is the same as its URL.
        QCOMPARE(QString::fromStdString(handed[0].first), QStringLiteral("/v/a.html"));
        QVERIFY(handed[0].second == DesktopVerb::Open);
        // For the folder row, the folder itself "/w/docs/" is handed, not its URL "/docs/".
        QCOMPARE(QString::fromStdString(handed[1].first), QStringLiteral("/w/docs/"));
    }

    void ContextMenuPerKindWithOpenEditAndClear()
    {
        ShownSortFixture fixture;
        HitListView& view = fixture.view;
        HitListModel& model = fixture.model;
        auto& handed = fixture.handed;
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Shows the row's menu, notes its items, and picks `item` (or none).
        auto menuFor = [&](int row, const QString& item) {
            // The row is selected first because the menu applies to the selection; with two or
            // more rows selected no menu appears.
            view.selectRow(row);
            QStringList items;
            // Set up before the event is sent. The answer runs while the popup is open and before
            // sendEvent returns, so `items` is filled when it is returned.
            AnswerNextMenu([&](QMenu& menu) {
                for (QAction* action : menu.actions())
                    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
                menu.close();
                for (QAction* action : menu.actions())
                    if (action->text() == item)
                        action->trigger();
            });
            const QPoint at = CellCenter(view, row, 0);
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
            QApplication::sendEvent(view.viewport(), &click);
            return items;
        };
        // Menu text for documents and folders, with "-" standing for the separator.
        const QStringList documents{"&Open", "&Edit", "-", "&Clear"};
        // Program and redirect rows offer only Clear.
        QCOMPARE(menuFor(0, {}), QStringList{"&Clear"});  // program
        QCOMPARE(menuFor(1, "&Edit"), documents);         // served document
        QCOMPARE(menuFor(2, {}), QStringList{"&Clear"});  // redirect
        QCOMPARE(menuFor(5, "&Open"), documents);         // folder
        // Edit on the document row and Open on the folder row reached the recorder, in that order.
        QCOMPARE(handed.size(), size_t{2});
        QCOMPARE(QString::fromStdString(handed[0].first), QStringLiteral("/v/a.html"));
        QVERIFY(handed[0].second == DesktopVerb::Edit);
        QCOMPARE(QString::fromStdString(handed[1].first), QStringLiteral("/w/docs/"));
        QVERIFY(handed[1].second == DesktopVerb::Open);

        menuFor(4, "&Clear");  // the 404 row
        // Clear removes just the selected row: 7 become 6.
        QCOMPARE(model.rowCount(), 6);
        QVERIFY(!Urls(model).contains(QStringLiteral("/missing")));

        // With two rows selected there is no menu.
        view.selectAll();
        // Shared with the callback so the test can see whether any menu appeared.
        auto shown = std::make_shared<bool>(false);
        const StopLooking stop = AnswerNextMenu([shown](QMenu& menu) {
            *shown = true;
            menu.close();
        });
        const QPoint at = CellCenter(view, 0, 0);
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        // Setting `stop` afterwards makes the pending look end without answering a later menu.
        QApplication::sendEvent(view.viewport(), &click);
        *stop = true;
        QVERIFY(!*shown);
    }

    void KindIconsAreDistinctAndDrawnForTheDeviceSize()
    {
        QList<QImage> pictures;
        for (int kind = 0; kind < kHitKindIconCount; ++kind) {
            // At a device ratio of 2, asking for 16 by 16 yields 32 by 32 device pixels.
            const QPixmap sharp = HitKindIcon(kind).pixmap(QSize(16, 16), 2.0);
            QCOMPARE(sharp.size(), QSize(32, 32));  // drawn at 32 device pixels, not scaled up
            const QImage image = HitKindIcon(kind).pixmap(QSize(16, 16), 1.0).toImage();
            // Each kind's 16-pixel image differs from every kind before it.
            QVERIFY(!pictures.contains(image));
            pictures << image;
        }
        // A strip at 16, 32 and 48 pixels, to look at.
        QWidget strip;
        // Each column is 52 pixels wide, a 48-pixel icon plus a gap. Rows start at 0, 52 and 88
        // for the 48, 32 and 16-pixel sizes.
        strip.resize(kHitKindIconCount * 52, 52 + 36 + 20);
        QPixmap sheet(strip.size());
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int kind = 0; kind < kHitKindIconCount; ++kind) {
            painter.drawPixmap(kind * 52, 0, HitKindIcon(kind).pixmap(48, 48));
            painter.drawPixmap(kind * 52, 52, HitKindIcon(kind).pixmap(32, 32));
            painter.drawPixmap(kind * 52, 88, HitKindIcon(kind).pixmap(16, 16));
        }
        painter.end();
        // The same output folder and variable that SaveScreenshot uses.
        const QString folder = qEnvironmentVariable("KX_TEST_OUTPUT", QStringLiteral("test-output/gui"));
        QDir().mkpath(folder);
        QVERIFY(sheet.save(folder + QStringLiteral("/hit_kind_icons.png")));
    }

    void ScreenshotWithRows()
    {
        HitRecords records;
        HitListModel model(records);
        AddSortFixture(records);
        // Stamped with the current time so the picture shows a real last-hit time.
        AddRequests(records, {RequestFor({"/index.html", "/home/me/Web/index.html", 200, 2048, std::time(nullptr)})});
        HitRecord secret = Record("diary.html", "/home/me/Web/private/", 200, 3, std::time(nullptr), 9000,
                                  "http://127.0.0.1/", "/private/diary.html");
        // The one row in the picture with isProtected set.
        secret.isProtected = true;
        records.AddHit(secret);
        HitRecord denied = Record("401 Authorization Required", "/private/", 401, 1, std::time(nullptr), 300,
                                  "192.168.1.20", "/private/");
        records.AddHit(denied);
        HitListView view(&model, settings_.Store());
        view.resize(1100, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // A selected row, so the picture also shows the selection colours.
        view.selectRow(1);
        QVERIFY(SaveScreenshot(view, QStringLiteral("hit_list")));
        // A second picture at twice the pixel density.
        QVERIFY(SaveScreenshot(view, QStringLiteral("hit_list@2x"), 2.0));
    }

private:
    ScratchSettings settings_;  // the settings the views read and write
};

KX_QTEST_CLASS(HitListTest);
#include "hit_list_test.moc"
