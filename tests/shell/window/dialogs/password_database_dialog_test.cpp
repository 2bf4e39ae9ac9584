// The "Password Database" dialog and its entry dialog, driven as the owner
// would, against the running server: after OK the next request opens the
// protected folder with the new account; Cancel leaves the file as it was.
#include "shell/window/dialogs/password_database_dialog.h"

#include "shell/window/dialogs/password_entry_dialog.h"
#include "shell/window/dialogs/password_rows_model.h"
#include "site/file_time.h"
#include "site/password_db.h"
#include "site/password_hash.h"
#include "support/ini_file.h"
#include "tests/qt_test_classes.h"
#include "tests/shell/window/dialogs/site_dialog_server.h"
#include "tests/shell/window/gui_test_support.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>

namespace {

// Path asked for in every status check; the tests expect 200 only for a known name and password
// and 401 otherwise.
const std::string kNote = "/Incoming/note.txt";

std::string PasswordFile(const SiteServer& server)
{
    // Returns the whole password file as text, read from the profile's data folder, so a test can
    // check both raw bytes and parsed values.
    return server.profile.Read(server.profile.DataFile("Passwords.txt"));
}

std::string Value(const SiteServer& server, std::string_view section, std::string_view key)
{
    // A missing section or key yields "(none)" rather than an empty string, so a comparison
    // against an expected value fails visibly.
    return std::string(IniDocument::Parse(PasswordFile(server)).Get(section, key).value_or("(none)"));
}

std::vector<FileTime> Times(const SiteServer& server, std::string_view section)
{
    // Splits the comma list of the "times" key into numbers; "1,2,900" gives {1, 2, 900}. The
    // tests read slot 0 as made, slot 1 as last visit and slot 2 as expiry.
    std::vector<FileTime> times;
    std::string text = Value(server, section, "times");
    for (size_t at = 0; at < text.size();) {
        // find returns npos after the last comma, and min clamps it to the end, so the final piece
        // is still taken and at then passes the end to stop the loop.
        size_t comma = std::min(text.find(',', at), text.size());
        times.push_back(std::stoull(text.substr(at, comma - at)));
        at = comma + 1;
    }
    return times;
}

QTreeView& List(PasswordDatabaseDialog& dialog)
{
    // Takes the first tree view found, which the tests treat as the account list.
    return *dialog.findChild<QTreeView*>();
}

QStringList Rows(PasswordDatabaseDialog& dialog)
{
    QStringList rows;
    QAbstractItemModel* model = List(dialog).model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + " | " + model->index(row, 1).data().toString();
    return rows;
}

void Select(PasswordDatabaseDialog& dialog, int row)
{
    QTreeView& list = List(dialog);
    // Setting the current index is how the tests choose the row that Edit, Delete or a key press
    // acts on.
    list.setCurrentIndex(list.model()->index(row, 0));
}

// Types into the entry dialog's fields (the name only when editable) and presses OK.
void FillEntry(PasswordEntryDialog& entry, const QString& name, const QString& password)
{
    // Fields are told apart by echo mode: the masked one gets the password, and a read-only name
    // field (Edit mode) keeps its text.
    QList<QLineEdit*> fields = entry.findChildren<QLineEdit*>();
    for (QLineEdit* field : fields) {
        if (field->echoMode() == QLineEdit::Password)
            field->setText(password);
        else if (!field->isReadOnly())
            field->setText(name);
    }
    ButtonOf(entry, QStringLiteral("&OK"))->click();
}

// The entry dialog the next action opens, filled and confirmed.
void AnswerEntry(const QString& name, const QString& password, std::shared_ptr<QString> caption = {})
{
    // The handler is set up before the action that opens the entry dialog; the tests read the
    // caption straight after that action returns, so the dialog has already been answered and
    // closed by then.
    WhenShown<PasswordEntryDialog>([=](PasswordEntryDialog& entry) {
        // The caption is optional; sharing it through the pointer lets the caller read it once the
        // handler has run.
        if (caption)
            *caption = entry.windowTitle();
        FillEntry(entry, name, password);
    });
}

void Press(PasswordDatabaseDialog& dialog, const char* text)
{
    // Buttons are found by their label, including the & mnemonic marker.
    ButtonOf(dialog, QString::fromUtf8(text))->click();
}

QLineEdit* PasswordField(PasswordEntryDialog& entry)
{
    for (QLineEdit* field : entry.findChildren<QLineEdit*>())
        if (field->echoMode() == QLineEdit::Password)
            return field;
    // Null when the dialog has no masked field.
    return nullptr;
}

QLineEdit* NameField(PasswordEntryDialog& entry)
{
    // The first field that is not masked is taken as the name field.
    for (QLineEdit* field : entry.findChildren<QLineEdit*>())
        if (field->echoMode() != QLineEdit::Password)
            return field;
    return nullptr;
}

}  // namespace

class PasswordDatabaseDialogTest : public QObject {
    Q_OBJECT
private slots:
    void aNewAccountOpensTheProtectedFolderFromTheNextRequest()
    {
        SiteServer server;
        // Before the dialog runs, the account does not exist and the request is refused.
        QCOMPARE(server.Status(kNote, "guest:secret"), 401);
        FileTime before = LocalFileTimeNow();
        {
            PasswordDatabaseDialog dialog(server.document->passwords());
            auto caption = std::make_shared<QString>();
            // Leading spaces and a trailing tab around the password; the later 200 for
            // "guest:secret" shows they are trimmed before storing.
            AnswerEntry(QStringLiteral("guest"), QStringLiteral("  secret\t"), caption);
            Press(dialog, "&New");
            QCOMPARE(*caption, QStringLiteral("Add Entry"));
            QCOMPARE(Rows(dialog), QStringList{"guest | ********"});
            dialog.show();
            SaveScreenshot(dialog, QStringLiteral("password_database"));
            // OK writes the file; the block then ends the dialog before the file is read.
            Press(dialog, "&OK");
        }
        FileTime after = LocalFileTimeNow();
        std::string stored = Value(server, "guest", "pw");
        QVERIFY(IsPasswordHash(stored));
        // Only a hash is stored, never the typed password itself.
        QVERIFY(PasswordFile(server).find("secret") == std::string::npos);
        std::vector<FileTime> times = Times(server, "guest");
        QCOMPARE(times.size(), size_t(3));
        QVERIFY(times[0] >= before && times[0] <= after);
        // A new account's last-visit time starts equal to its made time.
        QCOMPARE(times[1], times[0]);
        // Expiry defaults to one year after creation, bounded by the clock readings taken before
        // and after.
        QVERIFY(times[2] >= OneYearLater(before) && times[2] <= OneYearLater(after));
        QCOMPARE(server.Status(kNote, "guest:secret"), 200);
        // The name matches regardless of case, but the password is case-sensitive.
        QCOMPARE(server.Status(kNote, "GUEST:secret"), 200);
        QCOMPARE(server.Status(kNote, "guest:Secret"), 401);
    }

    void theEntryDialogStaysOpenSilentlyOnEmptyFieldsAndRefusesNamesTheFileCannotHold()
    {
        // One row per attempt: accepted is the expected dialog result, toldWhy means a message box
        // naming square brackets is expected, and focusOnPassword says which field gets focus
        // after a refusal.
        struct Case {
            EntryMode mode;
            QString name, password;
            bool accepted;
            bool toldWhy;
            bool focusOnPassword;
        } const cases[] = {
            {EntryMode::Add, "", "", false, false, false},
            {EntryMode::Add, "  ", "secret", false, false, false},
            {EntryMode::Add, "guest", " \t", false, false, true},
            {EntryMode::Edit, "guest", "", false, false, true},
            {EntryMode::Add, "[guest]", "secret", false, true, false},
            {EntryMode::Add, "a]b", "secret", false, true, false},
            {EntryMode::Add, ";guest", "secret", false, true, false},
            {EntryMode::Add, "two\nlines", "secret", false, true, false},
            {EntryMode::Add, "ann:1", "secret", false, true, false},
            {EntryMode::Add, "guest", "secret", true, false, false},
            {EntryMode::Edit, "guest", "secret", true, false, false},
        };
        for (const Case& c : cases) {
            // Only Edit mode is given a name; there the name field is read-only and the test must
            // not type into it.
            PasswordEntryDialog entry(c.mode, c.mode == EntryMode::Edit ? c.name : QString());
            entry.show();
            QCOMPARE(entry.windowTitle(),
                     c.mode == EntryMode::Add ? QStringLiteral("Add Entry") : QStringLiteral("Edit Entry"));
            QCOMPARE(NameField(entry)->isReadOnly(), c.mode == EntryMode::Edit);
            if (c.mode == EntryMode::Add)
                NameField(entry)->setText(c.name);
            PasswordField(entry)->setText(c.password);
            auto told = std::make_shared<QString>();
            // The message box is answered only where one is expected; otherwise told stays empty
            // and the check below proves no box appeared.
            if (c.toldWhy)
                WhenShown<QMessageBox>([told](QMessageBox& box) {
                    *told = box.text();
                    box.accept();
                });
            // Calling accept directly runs the dialog's checks; a refusal leaves the result at its
            // default rather than Accepted.
            entry.accept();
            QCOMPARE(entry.result() == QDialog::Accepted, c.accepted);
            QCOMPARE(!told->isEmpty(), c.toldWhy);
            if (c.toldWhy)
                QVERIFY(told->contains(QStringLiteral("square brackets")));
            // After a silent or explained refusal, focus goes to the field at fault: the password
            // for a blank password, otherwise the name.
            if (!c.accepted)
                QCOMPARE(entry.focusWidget(), c.focusOnPassword ? PasswordField(entry) : NameField(entry));
        }
    }

    void longNamesAndPasswordsAreCutTo63Characters()
    {
        SiteServer server;
        // Seventy characters of each, seven over the 63 the file keeps.
        const QString name = QString(70, QLatin1Char('n'));
        const QString password = QString(70, QLatin1Char('p'));
        {
            PasswordDatabaseDialog dialog(server.document->passwords());
            AnswerEntry(name, password);
            Press(dialog, "&New");
            Press(dialog, "&OK");
        }
        std::string cutName(63, 'n');
        QVERIFY(IsPasswordHash(Value(server, cutName, "pw")));
        // The cut password opens the folder, but the full 70-character one does not: incoming
        // passwords are compared as typed.
        QCOMPARE(server.Status(kNote, cutName + ":" + std::string(63, 'p')), 200);
        QCOMPARE(server.Status(kNote, cutName + ":" + std::string(70, 'p')), 401);
        // A 70-character name still succeeds, so the name sent by the client is cut to 63 before
        // lookup.
        QCOMPARE(server.Status(kNote, std::string(70, 'n') + ":" + std::string(63, 'p')), 200);
    }

    void editByEveryWayGivesTheAccountANewPasswordAndKeepsItsTimes()
    {
        SiteServer server;
        server.profile.Write(server.profile.DataFile("Passwords.txt"),
                             "[guest]\r\npw=old\r\ntimes=1,2,900000000000000000\r\n");
        // Four ways to open the entry dialog for the selected row: the Edit button, Return, keypad
        // Enter and a double-click on the first cell.
        const std::function<void(PasswordDatabaseDialog&)> ways[] = {
            [](PasswordDatabaseDialog& dialog) { Press(dialog, "&Edit"); },
            [](PasswordDatabaseDialog& dialog) { QTest::keyClick(&List(dialog), Qt::Key_Return); },
            [](PasswordDatabaseDialog& dialog) { QTest::keyClick(&List(dialog), Qt::Key_Enter); },
            [](PasswordDatabaseDialog& dialog) {
                QTreeView& list = List(dialog);
                QRect cell = list.visualRect(list.model()->index(0, 0));
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
                QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell.center());
            },
        };
        int round = 0;
        for (const auto& way : ways) {
            // A different password each round ("new1", "new2", ...), so a round cannot pass on an
            // earlier round's change.
            QString password = QStringLiteral("new%1").arg(++round);
            // Times are read before each round and compared after OK.
            const std::string times = Value(server, "guest", "times");
            PasswordDatabaseDialog dialog(server.document->passwords());
            QVERIFY(ShowActive(dialog));
            Select(dialog, 0);
            List(dialog).setFocus();
            auto caption = std::make_shared<QString>();
            // No name is passed because Edit mode shows it read-only.
            AnswerEntry({}, password, caption);
            way(dialog);
            QVERIFY2(*caption == QStringLiteral("Edit Entry"), qPrintable(QString::number(round)));
            QCOMPARE(dialog.isVisible(), true);  // Enter edits; it does not press OK
            // The file's inode before OK; a different inode afterwards shows the file was replaced
            // whole rather than rewritten in place.
            const ino_t replaced = InodeOf(server.profile.DataFile("Passwords.txt"));
            Press(dialog, "&OK");
            QVERIFY(InodeOf(server.profile.DataFile("Passwords.txt")) != replaced);  // replaced whole, by a rename
            QCOMPARE(Value(server, "guest", "times"), times);
            QVERIFY(IsPasswordHash(Value(server, "guest", "pw")));
            QCOMPARE(server.Status(kNote, "guest:" + password.toStdString()), 200);
            QCOMPARE(server.Status(kNote, "guest:old"), 401);
        }
    }

    void deletedAndMadeAgainKeepsTheSectionWithTheNewValues()
    {
        SiteServer server;
        // The "notes" section has no pw key; the dialog does not list it, yet it must survive the
        // save.
        server.profile.Write(server.profile.DataFile("Passwords.txt"),
                             "[guest]\r\npw=old\r\ntimes=1,2,900000000000000000\r\n"
                             "[gone]\r\npw=two\r\ntimes=1,2,900000000000000000\r\n"
                             "[notes]\r\nkept=yes\r\n");
        {
            PasswordDatabaseDialog dialog(server.document->passwords());
            QVERIFY(ShowActive(dialog));
            QCOMPARE(Rows(dialog), (QStringList{"guest | ********", "gone | ********"}));
            Select(dialog, 0);
            List(dialog).setFocus();
            // The first row is removed by the Delete key and the remaining one by the Delete
            // button.
            QTest::keyClick(&List(dialog), Qt::Key_Delete);
            Select(dialog, 0);
            Press(dialog, "&Delete");
            QCOMPARE(Rows(dialog), QStringList{});
            AnswerEntry(QStringLiteral("GUEST"), QStringLiteral("fresh"));
            List(dialog).setFocus();
            // The Insert key opens the Add Entry dialog, here answered with "GUEST".
            QTest::keyClick(&List(dialog), Qt::Key_Insert);
            QCOMPARE(Rows(dialog), QStringList{"GUEST | ********"});
            Press(dialog, "&OK");
        }
        IniDocument file = IniDocument::Parse(PasswordFile(server));
        // The re-added "GUEST" reuses the old "guest" section in its original place, "gone"
        // disappears, and "notes" stays.
        QCOMPARE(file.SectionNames(), (std::vector<std::string>{"guest", "notes"}));
        QCOMPARE(Times(server, "guest").size(), size_t(3));
        QVERIFY(Times(server, "guest")[0] > 1);  // made again: made now
        QCOMPARE(server.Status(kNote, "guest:fresh"), 200);
        QCOMPARE(server.Status(kNote, "gone:two"), 401);
        QCOMPARE(Value(server, "notes", "kept"), std::string("yes"));
    }

    void pickingAnExpireDateKeepsTheTimeOfDay()
    {
        SiteServer server;
        // Expiry starts on 2030-06-15 with a time of day; only the date is changed through the
        // calendar.
        LocalTimeFields made{2030, 6, 15, 13, 45, 30, 250};
        FileTime expire = FileTimeOfFields(made);
        server.profile.Write(server.profile.DataFile("Passwords.txt"),
                             "[guest]\r\npw=old\r\ntimes=1,2," + std::to_string(expire) + "\r\n");
        {
            PasswordDatabaseDialog dialog(server.document->passwords());
            dialog.show();
            Select(dialog, 0);
            QList<QCalendarWidget*> calendars = dialog.findChildren<QCalendarWidget*>();
            QCOMPARE(calendars.size(), 2);
            // Of the two calendars, the test takes the enabled one as the expiry calendar.
            QCalendarWidget* expireCalendar = calendars[0]->isEnabled() ? calendars[0] : calendars[1];
            QCOMPARE(expireCalendar->selectedDate(), QDate(2030, 6, 15));
            expireCalendar->setSelectedDate(QDate(2031, 2, 3));
            Press(dialog, "&OK");
        }
        LocalTimeFields moved = made;
        moved.year = 2031;
        moved.month = 2;
        moved.day = 3;
        // Only year, month and day differ from the starting fields, so the time of day must come
        // through unchanged.
        QCOMPARE(Times(server, "guest")[2], FileTimeOfFields(moved));
    }

    void okKeepsALastAccessRecordedWhileTheDialogWasOpen()
    {
        SiteServer server;
        server.profile.Write(server.profile.DataFile("Passwords.txt"),
                             "[guest]\r\npw=secret\r\ntimes=1,2,900000000000000000\r\n");
        PasswordDatabaseDialog dialog(server.document->passwords());
        dialog.show();
        // A login while the dialog is open records a new last-visit time in slot 1, later than the
        // 2 the dialog loaded.
        QCOMPARE(server.Status(kNote, "guest:secret"), 200);  // a visit while it is open
        FileTime visited = Times(server, "guest")[1];
        QVERIFY(visited > 2);
        Press(dialog, "&OK");
        // OK must keep that newer visit time rather than write back what the dialog loaded.
        QCOMPARE(Times(server, "guest")[1], visited);
    }

    void cancelLeavesTheFileByteForByte()
    {
        SiteServer server;
        // Includes a hand-written comment line, which Cancel must also leave untouched.
        const std::string original =
            "; hand-written\r\n[guest]\r\npw=old\r\ntimes=1,2,900000000000000000\r\n"
            "[b]\r\npw=x\r\ntimes=1,2,3\r\n";
        server.profile.Write(server.profile.DataFile("Passwords.txt"), original);
        {
            PasswordDatabaseDialog dialog(server.document->passwords());
            dialog.show();
            AnswerEntry(QStringLiteral("new"), QStringLiteral("pass"));
            Press(dialog, "&New");
            Select(dialog, 0);
            AnswerEntry({}, QStringLiteral("changed"));
            Press(dialog, "&Edit");
            Select(dialog, 1);
            Press(dialog, "&Delete");
            // Add, edit and delete are all made before Cancel, so every kind of pending change is
            // discarded.
            Press(dialog, "&Cancel");
        }
        QCOMPARE(PasswordFile(server), original);
        // The server keeps the old password and never learns the new account.
        QCOMPARE(server.Status(kNote, "guest:old"), 200);
        QCOMPARE(server.Status(kNote, "new:pass"), 401);
    }

    void aFileThatCannotBeWrittenIsNotReportedAndLosesNothing()
    {
        SiteServer server;
        const std::string original = "[guest]\r\npw=old\r\ntimes=1,2,900000000000000000\r\n";
        server.profile.Write(server.profile.DataFile("Passwords.txt"), original);
        {
            PasswordDatabaseDialog dialog(server.document->passwords());
            dialog.show();
            AnswerEntry(QStringLiteral("new"), QStringLiteral("pass"));
            Press(dialog, "&New");
            // While this object lives, file writes fail; it covers only the OK press.
            WritesFail full;
            Press(dialog, "&OK");
            // The failure raises no modal dialog.
            QVERIFY(QApplication::activeModalWidget() == nullptr);
        }
        // The file keeps its old bytes and no message is recorded.
        QCOMPARE(PasswordFile(server), original);
        QVERIFY(server.ui.messages.empty());
        // Still known to the server, and written with the file's next change.
        QCOMPARE(server.Status(kNote, "new:pass"), 200);
        // The account is served from memory and already has a hashed pw value even though the file
        // was not written.
        QVERIFY(IsPasswordHash(Value(server, "new", "pw")));
        QCOMPARE(server.Status(kNote, "guest:old"), 200);
    }
};

KX_QTEST_CLASS(PasswordDatabaseDialogTest);
#include "password_database_dialog_test.moc"
