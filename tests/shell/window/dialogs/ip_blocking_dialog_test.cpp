// The "IP Blocking" dialog driven as the owner would, against the running
// server: an address added is refused from the next request on, typos are
// refused, the spinners move the end within their ranges, OK keeps what
// reached the list meanwhile, Cancel leaves list and file as they were.
#include "shell/window/dialogs/ip_blocking_dialog.h"

#include "server/core/blockable_address.h"
#include "server/core/blocked_list_file.h"
#include "tests/qt_test_classes.h"
#include "tests/shell/window/dialogs/site_dialog_server.h"
#include "tests/shell/window/gui_test_support.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTreeView>

namespace {

// Reads the profile's blocked-address data file as one string, so the tests can compare it byte
// for byte with what they wrote or with what the format functions produce.
std::string BlockFile(const SiteServer& server)
{
    return server.profile.Read(server.profile.DataFile("Blocked Addresses.txt"));
}

// After writing the file, RefreshBlockedList asks the document to take up the new contents, so the
// next request and the next dialog see them.
void WriteBlockFile(SiteServer& server, const std::string& text)
{
    server.profile.Write(server.profile.DataFile("Blocked Addresses.txt"), text);
    server.document->RefreshBlockedList();
}

std::string Line(const std::string& address, time_t start, int32_t duration)
{
    return address + "\t" + address + "\t" + std::to_string(start) + "\t" + std::to_string(duration) + "\r\n";
}

// The result is dereferenced without a check, so the dialog must contain a QTreeView.
QTreeView& List(IpBlockingDialog& dialog)
{
    return *dialog.findChild<QTreeView*>();
}

// Collects the column-0 text of every row in model order; the tests compare this with the order
// they expect.
QStringList Rows(IpBlockingDialog& dialog)
{
    QStringList rows;
    QAbstractItemModel* model = List(dialog).model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}

// Makes the row current; the spinners and the Delete button then act on that row.
void Select(IpBlockingDialog& dialog, int row)
{
    QTreeView& list = List(dialog);
    list.setCurrentIndex(list.model()->index(row, 0));
}

// Matches a label by its text with the '&' mnemonic markers removed, so "&Days" matches "Days",
// and returns the label's buddy as a spin box; gives nullptr when no label matches or the buddy is
// not a QSpinBox.
QSpinBox* Spinner(IpBlockingDialog& dialog, const char* label)
{
    for (QLabel* each : dialog.findChildren<QLabel*>())
        if (each->text().remove(QLatin1Char('&')) == QString::fromUtf8(label))
            return qobject_cast<QSpinBox*>(each->buddy());
    return nullptr;
}

// Returns the text of the first label whose accessible name matches, or an empty QString when none
// does.
QString Shown(IpBlockingDialog& dialog, const char* accessibleName)
{
    for (QLabel* each : dialog.findChildren<QLabel*>())
        if (each->accessibleName() == QString::fromUtf8(accessibleName))
            return each->text();
    return {};
}

// Answers the address question with each text in turn; a refusal between
// two answers is recorded in `refusals`.
void AnswerAddresses(QStringList answers, std::shared_ptr<QStringList> refusals,
                     std::shared_ptr<QStringList> asked = {})
{
    // Each question is handled when it appears: the prompt and its prefilled text are recorded,
    // then the first remaining answer is given. The answers list must not be empty. The refusal
    // handler is registered before question.accept(), because accepting is what makes the dialog
    // check the text and show the box. The last answer gets no refusal handler, since it is
    // expected to be taken.
    WhenShown<QInputDialog>([answers, refusals, asked](QInputDialog& question) mutable {
        if (asked)
            *asked << question.labelText() + " [" + question.textValue() + "]";
        question.setTextValue(answers.takeFirst());
        if (!answers.isEmpty())
            WhenShown<QMessageBox>([answers, refusals, asked](QMessageBox& box) {
                *refusals << box.text();
                // The next question is armed before the box is accepted, because the dialog asks
                // again as soon as the box closes.
                AnswerAddresses(answers, refusals, asked);
                box.accept();
            });
        question.accept();
    });
}

// Runs the command; `edit` works the dialog, then presses a button.
void RunCommand(SiteServer& server, std::function<void(IpBlockingDialog&)> edit)
{
    // If the dialog never appears, `ran` stays false and the QVERIFY below fails instead of the
    // test passing silently.
    bool ran = false;
    WhenShown<IpBlockingDialog>([&](IpBlockingDialog& dialog) {
        edit(dialog);
        ran = true;
        // A failed QCOMPARE inside `edit` returns before any button is pressed, which leaves the
        // modal dialog open; rejecting it lets RunIpBlocking return.
        if (dialog.isVisible())  // a check failed half-way
            dialog.reject();
    });
    // The handler is registered first because this call shows the dialog and returns only after
    // the dialog is closed.
    RunIpBlocking(*server.document, nullptr);
    QVERIFY(ran);
}

}  // namespace

class IpBlockingDialogTest : public QObject {
    Q_OBJECT
private slots:
    void anAddressAddedIsRefusedFromTheNextRequestAndTyposAreRefused()
    {
        SiteServer server;
        // The baseline of 200 shows that the later 403 comes from the block.
        QCOMPARE(server.Status("/index.html"), 200);
        auto refusals = std::make_shared<QStringList>();
        auto asked = std::make_shared<QStringList>();
        // `before` and `after` bracket the moment OK is pressed, so the stored start can be
        // checked against them.
        time_t before = std::time(nullptr);
        RunCommand(server, [&](IpBlockingDialog& dialog) {
            // The first two answers are refused (one has the letter l in place of a digit, the
            // other has a zero-padded octet); the third is taken with its blanks trimmed, as Rows
            // shows.
            AnswerAddresses({"127.0.0.l", "127.000.0.1", " 127.0.0.1 "}, refusals, asked);
            ButtonOf(dialog, QStringLiteral("New"))->click();
            QCOMPARE(Rows(dialog), QStringList{"127.0.0.1"});
            SaveScreenshot(dialog, QStringLiteral("ip_blocking"));
            QCOMPARE(server.Status("/index.html"), 200);  // nothing changes before OK
            ButtonOf(dialog, QStringLiteral("OK"))->click();
        });
        time_t after = std::time(nullptr);
        QCOMPARE(*asked, (QStringList{"Please Enter An IP Address to Block [0.0.0.0]",
                                      "Please Enter An IP Address to Block [127.0.0.l]",
                                      "Please Enter An IP Address to Block [127.000.0.1]"}));
        QCOMPARE(refusals->size(), 2);
        QCOMPARE(refusals->at(0), QString::fromUtf8(kBlockAddressRefused.data()));
        QCOMPARE(server.Status("/index.html"), 403);
        std::string file = BlockFile(server);
        // Parsing the whole file as one line, then matching it exactly against the formatted
        // entry, shows that the file holds exactly that one entry and nothing more.
        std::optional<BlockLine> line = ParseBlockLine(file);
        QVERIFY(line && line->fault == BlockLineFault::None);
        std::optional<BlockEntry> entry = line->entry;
        QCOMPARE(file, FormatBlockLine(*entry));
        QCOMPARE(entry->address, std::string("127.0.0.1"));
        QCOMPARE(entry->name, std::string("127.0.0.1"));
        QVERIFY(entry->start >= before && entry->start <= after);
        QCOMPARE(entry->duration, kNewBlockSeconds);
    }

    void anEmptyOrCancelledAnswerAddsNothing()
    {
        SiteServer server;
        // Both cases use the same server, so the final check covers an empty answer that was
        // accepted and a cancelled question.
        for (bool cancel : {false, true}) {
            RunCommand(server, [&](IpBlockingDialog& dialog) {
                WhenShown<QInputDialog>([cancel](QInputDialog& question) {
                    question.setTextValue(QString());
                    cancel ? question.reject() : question.accept();
                });
                ButtonOf(dialog, QStringLiteral("New"))->click();
                QCOMPARE(Rows(dialog), QStringList{});
                ButtonOf(dialog, QStringLiteral("OK"))->click();
            });
        }
        QVERIFY(server.document->blockedList().entries().empty());
    }

    void spinnersKeepTheirRangesAndMoveTheEnd()
    {
        SiteServer server;
        time_t now = std::time(nullptr);
        // Ten years left: shown as 1000 days.
        WriteBlockFile(server, Line("10.0.0.1", now - 60, 3650 * 86400) + Line("10.0.0.2", now - 60, 7200));
        BlockEntries result;
        RunCommand(server, [&](IpBlockingDialog& dialog) {
            QSpinBox* days = Spinner(dialog, "Days");
            QSpinBox* hours = Spinner(dialog, "Hours");
            QSpinBox* minutes = Spinner(dialog, "Minutes");
            QVERIFY(days && hours && minutes);
            QCOMPARE((std::array{days->maximum(), hours->maximum(), minutes->maximum()}), (std::array{1000, 24, 60}));
            Select(dialog, 0);
            // Ten years left is far more than the Days spinner's maximum, so it shows 1000.
            QCOMPARE(days->value(), 1000);
            QVERIFY(Shown(dialog, "Start")
                        .contains(QString::number(QDateTime::fromSecsSinceEpoch(now - 60).date().year())));
            // Typed past their ranges: the boxes take no more than they allow.
            for (QSpinBox* box : {days, hours, minutes}) {
                box->selectAll();
                QTest::keyClicks(box, QStringLiteral("5000"));
                box->interpretText();
            }
            QVERIFY(days->value() <= 1000);
            QVERIFY(hours->value() <= 24);
            QVERIFY(minutes->value() <= 60);
            // Two days and three hours from now.
            days->setValue(2);
            hours->setValue(3);
            minutes->setValue(0);
            QVERIFY(Shown(dialog, "End").size() == 24);  // "Wed Jun 30 21:49:08 1993"
            Select(dialog, 1);
            // Worked through: 7200 − 60 = 7140 s, which is 1 h 59 min; it is 58 if another minute
            // has passed since `now`.
            QCOMPARE(days->value(), 0);
            QCOMPARE(hours->value(), 1);
            QVERIFY(minutes->value() == 59 || minutes->value() == 58);  // 7200 s less the minute gone
            dialog.show();
            SaveScreenshot(dialog, QStringLiteral("ip_blocking_times"));
            ButtonOf(dialog, QStringLiteral("OK"))->click();
        });
        result = server.document->blockedList().entries();
        QCOMPARE(result.size(), size_t(2));
        // The wanted end is now + 183600 s (2·86400 + 3·3600); the 120 s slack covers the time the
        // dialog took.
        int64_t end = int64_t(result[0].start) + result[0].duration;
        int64_t wanted = now + 2 * 86400 + 3 * 3600;
        QVERIFY2(end >= wanted && end <= wanted + 120, std::to_string(end - wanted).c_str());
        // The saved file must be exactly what FormatBlockFile makes of the list now held in
        // memory.
        QCOMPARE(BlockFile(server), FormatBlockFile(result, {}, std::time(nullptr)));
    }

    void okKeepsWhatReachedTheListMeanwhileAndDeleteRemoves()
    {
        SiteServer server;
        time_t now = std::time(nullptr);
        // The dialog opens on these two entries, each lasting one hour.
        WriteBlockFile(server, Line("10.0.0.1", now, 3600) + Line("10.0.0.2", now, 3600));
        ino_t replaced = 0;
        RunCommand(server, [&](IpBlockingDialog& dialog) {
            QCOMPARE(Rows(dialog), (QStringList{"10.0.0.1", "10.0.0.2"}));
            // The file edited by hand while the dialog is open.
            WriteBlockFile(server,
                           Line("10.0.0.1", now, 3600) + Line("10.0.0.2", now, 3600) + Line("127.0.0.1", now, 3600));
            // Refreshing while the dialog is open already blocks the new address, before OK is
            // pressed.
            QCOMPARE(server.Status("/index.html"), 403);
            // The window must be active so that the key clicks below reach the list.
            QVERIFY(ShowActive(dialog));
            Select(dialog, 0);
            List(dialog).setFocus();
            QTest::keyClick(&List(dialog), Qt::Key_Delete);
            QCOMPARE(Rows(dialog), QStringList{"10.0.0.2"});
            ButtonOf(dialog, QStringLiteral("Delete"))->click();  // the same row index: the next one
            QCOMPARE(Rows(dialog), QStringList{});
            ButtonOf(dialog, QStringLiteral("Delete"))->click();  // nothing selected: nothing happens
            AnswerAddresses({"10.0.0.9"}, std::make_shared<QStringList>());
            // Insert, and Space below, ask for an address just as the New button does.
            QTest::keyClick(&List(dialog), Qt::Key_Insert);
            AnswerAddresses({"10.0.0.8"}, std::make_shared<QStringList>());
            QTest::keyClick(&List(dialog), Qt::Key_Space);
            // The inode is taken before OK; a different inode afterwards shows the file was
            // replaced by a new one, not rewritten in place.
            replaced = InodeOf(server.profile.DataFile("Blocked Addresses.txt"));
            ButtonOf(dialog, QStringLiteral("OK"))->click();
        });
        std::vector<std::string> addresses;
        for (const BlockEntry& entry : server.document->blockedList().entries())
            addresses.push_back(entry.address);
        QCOMPARE(addresses, (std::vector<std::string>{"10.0.0.9", "10.0.0.8", "127.0.0.1"}));
        QCOMPARE(server.Status("/index.html"), 403);
        QVERIFY(BlockFile(server).starts_with("10.0.0.9\t"));
        QVERIFY(InodeOf(server.profile.DataFile("Blocked Addresses.txt")) != replaced);  // replaced whole
    }

    void cancelLeavesListAndFileAsTheyWere()
    {
        SiteServer server;
        time_t now = std::time(nullptr);
        const std::string original = Line("10.0.0.1", now, 3600) + Line("10.0.0.2", now, 7200);
        WriteBlockFile(server, original);
        BlockEntries before = server.document->blockedList().entries();
        RunCommand(server, [&](IpBlockingDialog& dialog) {
            // An add, a change to a duration and a delete are all made before Cancel, so each kind
            // of edit is shown to be dropped.
            AnswerAddresses({"127.0.0.1"}, std::make_shared<QStringList>());
            ButtonOf(dialog, QStringLiteral("New"))->click();
            Select(dialog, 0);
            Spinner(dialog, "Days")->setValue(7);
            ButtonOf(dialog, QStringLiteral("Delete"))->click();
            ButtonOf(dialog, QStringLiteral("Cancel"))->click();
        });
        QCOMPARE(BlockFile(server), original);
        QVERIFY(server.document->blockedList().entries() == before);
        QCOMPARE(server.Status("/index.html"), 200);
    }

    void aFileThatCannotBeWrittenIsNotReportedAndTheBlockStillHolds()
    {
        SiteServer server;
        time_t now = std::time(nullptr);
        const std::string original = Line("10.0.0.1", now, 3600);
        WriteBlockFile(server, original);
        {
            // Writes fail only inside this scope, which covers pressing OK.
            WritesFail full;
            RunCommand(server, [&](IpBlockingDialog& dialog) {
                AnswerAddresses({"127.0.0.1"}, std::make_shared<QStringList>());
                ButtonOf(dialog, QStringLiteral("New"))->click();
                ButtonOf(dialog, QStringLiteral("OK"))->click();
            });
        }
        // The file keeps its old contents and no message reaches the operator, yet the in-memory
        // list refuses 127.0.0.1.
        QCOMPARE(BlockFile(server), original);
        QVERIFY(server.ui.messages.empty());
        QCOMPARE(server.Status("/index.html"), 403);
    }
};

KX_QTEST_CLASS(IpBlockingDialogTest);
#include "ip_blocking_dialog_test.moc"
