// The "Web View" and "Share Folder" dialogs over a live server: what they
// show, their enable rules, adding a share with its checks and clashes,
// toggling, deleting, OK and Cancel, the column widths, help, the folder
// picker, the ways in (the Wizard command, the Options dialog's button),
// and what the files and the next request see afterwards.
#include "shell/window/dialogs/web_view_dialog.h"

#include "server/core/server_document.h"
#include "settings/server_settings.h"
#include "shell/window/desktop_seams.h"
#include "shell/window/dialogs/share_folder_dialog.h"
#include "shell/window/loop_driver.h"
#include "shell/window/server_window.h"
#include "site/web_view.h"
#include "support/event_loop.h"
#include "support/user_account.h"
#include "tests/qt_test_classes.h"
#include "tests/shell/window/dialogs/site_dialog_server.h"
#include "tests/shell/window/gui_test_support.h"
#include "tests/temp_profile.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// A profile with a site in "www", a folder to share outside it, a script,
// and the server listening on a free loopback port, driven from Qt's loop.
// In the data files given, "@" stands for the folder outside the profile
// that holds the folders to share (the profile's own are never served).
struct LiveSite {
    // Prepare runs from the initializer list. Members are built in declaration order, so profile,
    // outside, pictures, music and port already exist when it runs. The loop and the document do
    // not exist yet, so the document is constructed over files and a registry that are already
    // written.
    explicit LiveSite(std::string foldersFile = {}, std::string executablesFile = {}, std::string moreSettings = {})
        : prepared(Prepare(std::move(foldersFile), std::move(executablesFile), std::move(moreSettings)))
    {
        // The event loop calls this whenever it goes idle, so queued requests are served while
        // LoopDriver keeps the loop turning under Qt's.
        loop.SetIdleHook([this] { return document.ProcessRequestQueue(); });
        // Starts the server from the prepared settings before any test sends a request.
        document.OnNewDocument();
    }
    ~LiveSite()
    {
        // The document is closed before the shared folders are deleted, so nothing is being served
        // from them when they go.
        document.OnCloseDocument();
        fs::remove_all(outside);
    }

    // mkdtemp fills in the six X's with a unique suffix and creates the directory; the result lies
    // outside the profile.
    static std::string MakeOutside()
    {
        char pattern[] = "/tmp/kx_shared_XXXXXX";
        return ::mkdtemp(pattern);
    }

    // Always returns true. Its only job is to write the site, the script, the registry file and
    // the optional data files before the document reads them.
    bool Prepare(std::string foldersFile, std::string executablesFile, const std::string& moreSettings)
    {
        fs::create_directories(pictures + "/Holiday");
        profile.Write(music + "/a.txt", "a song");
        profile.Write(pictures + "/a.txt", "a picture");
        profile.Write(pictures + "/Holiday/b.txt", "a holiday");
        profile.Write(profile.www + "/index.html", "<p>home</p>");
        profile.Write(profile.www + "/Scripts/hello.cgi",
                      "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nhi'\n");
        // Read, write and execute for the owner only, so the server can run the script as a
        // program.
        fs::permissions(profile.www + "/Scripts/hello.cgi", fs::perms::owner_all);
        // The registry file takes the port as a hex dword and the listening address and working
        // folder as strings. The extra settings are appended as further lines in the same form.
        profile.Write("registry.reg",
                      "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
                      "\"FirstTimeRun\"=dword:00000001\n"
                      "\"Port\"=dword:" +
                          Hex(port) +
                          "\n"
                          "\"BindingIp\"=\"127.0.0.1\"\n"
                          "\"WorkingFolder\"=\"" +
                          profile.www + "\"\n" + moreSettings);
        // Every "@" becomes the outside folder's path. That path comes from the mkdtemp pattern
        // and holds no "@", so the loop ends.
        for (size_t at; (at = foldersFile.find('@')) != std::string::npos;)
            foldersFile.replace(at, 1, outside);
        // An empty argument writes no data file at all, so the server starts without one.
        if (!foldersFile.empty())
            profile.Write(profile.DataFile("Folders.txt"), foldersFile);
        if (!executablesFile.empty())
            profile.Write(profile.DataFile("Executables.txt"), executablesFile);
        return true;
    }

    // Eight lowercase hex digits, zero padded, for a registry dword; for example 8080 gives
    // "00001f90". The ninth byte holds the terminating null.
    static std::string Hex(uint32_t value)
    {
        char text[9];
        std::snprintf(text, sizeof text, "%08x", value);
        return text;
    }

    WebView& view() { return document.webView(); }
    // The status of one GET without credentials. Exchange keeps Qt's loop running meanwhile, so
    // the server can answer.
    int Get(const std::string& path) { return Exchange(port, path).status; }

    TempProfile profile;
    // outside is declared before pictures and music, so it is already set when their paths are
    // built from it.
    std::string outside = MakeOutside();
    std::string pictures = outside + "/Pictures";
    std::string music = outside + "/Music";
    uint16_t port = testing_support::FreeLoopbackPort();
    // Holds no information; it exists so that Prepare runs at this point in member construction.
    bool prepared;
    EventLoop loop;
    QuietOperator ui;
    // Constructed after prepared, so it loads the files Prepare wrote.
    ServerDocument document{loop, ui};
    LoopDriver driver{loop};
};

// Answers the modal windows that open, in order, one step each. A window
// answered once is not new when it comes back to the front (a dialog after
// its message box); a dialog opened again is.
class ModalAnswers : public QObject {
public:
    using Step = std::function<void(QWidget&)>;
    // Polls every 10 ms for a modal window, because a window opened by a click blocks the caller
    // until it is answered.
    explicit ModalAnswers(std::vector<Step> steps) : steps_(std::move(steps))
    {
        connect(&poll_, &QTimer::timeout, this, &ModalAnswers::Look);
        poll_.start(10);
    }
    size_t answered() const { return next_; }
    size_t unexpected() const { return unexpected_; }

private:
    // A window already in seen_ is skipped when it returns to the front. QPointer entries go null
    // when their window is destroyed, so a dialog opened again is a new object and counts as new.
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        for (const QPointer<QWidget>& seen : seen_)
            if (seen == modal)
                return;
        seen_.emplace_back(modal);
        // A window beyond the script is counted, logged with its title and message text, and
        // rejected on the next turn of the loop. This keeps a test from blocking forever.
        if (next_ >= steps_.size()) {  // not in the script: told, and closed
            auto* box = qobject_cast<QMessageBox*>(modal);
            qWarning() << "unexpected window" << modal->windowTitle() << (box ? box->text() : QString());
            ++unexpected_;
            QTimer::singleShot(0, modal, [modal] { qobject_cast<QDialog*>(modal)->reject(); });
            return;
        }
        // Run apart from this timer: a step may open a nested loop.
        QPointer<QWidget> target(modal);
        // The step is copied and next_ advanced before it runs, so a window the step opens in turn
        // gets the following step. Running it from a zero-delay timer lets this poll slot return
        // first. The QPointer skips a window that is already gone.
        QTimer::singleShot(0, this, [step = steps_[next_++], target] {
            if (target)
                step(*target);
            // A step that failed leaves its window open: close it, so the
            // test ends with its failure instead of waiting forever.
            if (QTest::currentTestFailed() && target && target->isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(target.data()))
                    dialog->reject();
        });
    }

    // Each step runs once, in order, on each new modal window.
    std::vector<Step> steps_;
    size_t next_ = 0;
    size_t unexpected_ = 0;
    std::vector<QPointer<QWidget>> seen_;
    QTimer poll_;
};

// The standard button of the dialog's first button box, or null when that box has no such button.
QPushButton* Button(QWidget& dialog, QDialogButtonBox::StandardButton which)
{
    return dialog.findChild<QDialogButtonBox*>()->button(which);
}

// The shares table, found by the text of its label.
QTableView* SharesList(QWidget& dialog)
{
    return Labelled<QTableView>(dialog, "Additional Shared folders");
}
// The executables table, found by the text of its label.
QTableView* ExesList(QWidget& dialog)
{
    return Labelled<QTableView>(dialog, "Executable Files/Scripts");
}

// One string per row, with the cells' display text joined in column order by " | ". For example, a
// share shows as "Photos/ | false | <folder>/".
QStringList Rows(const QTableView* list)
{
    QStringList rows;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The horizontal header titles, left to right.
QStringList Headers(const QTableView* list)
{
    QStringList titles;
    for (int column = 0; column < list->model()->columnCount(); ++column)
        titles << list->model()->headerData(column, Qt::Horizontal).toString();
    return titles;
}

// Scrolls the row into view, then clicks and double-clicks at the centre of its first cell.
void DoubleClickRow(QTableView* list, int row)
{
    list->scrollTo(list->model()->index(row, 0));
    QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Steps for the "Share Folder" dialog and the message boxes.
ModalAnswers::Step FillShare(QString name, QString folder, bool isProtected)
{
    // Fills the three fields and presses OK. If the dialog is still visible after OK returns, it
    // is rejected, as an owner would give up.
    return [=](QWidget& window) {
        auto* dialog = qobject_cast<ShareFolderDialog*>(&window);
        QVERIFY(dialog);
        Labelled<QLineEdit>(*dialog, "Share Name:")->setText(name);
        Labelled<QLineEdit>(*dialog, "Folder:")->setText(folder);
        Named<QCheckBox>(*dialog, "Password Protected")->setChecked(isProtected);
        QTest::mouseClick(Button(*dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        // Still open after a refused input: the owner gives up.
        if (dialog->isVisible())
            dialog->reject();
    };
}

// Records a box as its title, ": " and its text; a box titled "Error" with the text "You Must
// Enter A Share Name" becomes "Error: You Must Enter A Share Name". The box is then accepted.
ModalAnswers::Step RecordMessage(QStringList& shown)
{
    return [&shown](QWidget& window) {
        auto* box = qobject_cast<QMessageBox*>(&window);
        QVERIFY(box);
        shown << box->windowTitle() + QStringLiteral(": ") + box->text();
        box->accept();
    };
}

// The "Share Folder" dialog opened again: it must be empty; the owner cancels.
ModalAnswers::Step CancelEmptyShare(bool& wasEmpty)
{
    // Sets wasEmpty only when the name and folder are empty and the box is unchecked; the dialog
    // is then cancelled.
    return [&wasEmpty](QWidget& window) {
        auto* dialog = qobject_cast<ShareFolderDialog*>(&window);
        QVERIFY(dialog);
        wasEmpty = dialog->name().isEmpty() && dialog->folder().isEmpty() && !dialog->isProtected();
        dialog->reject();
    };
}

}  // namespace

class WebViewDialogTest : public QObject {
    Q_OBJECT
private slots:
    // The folders file holds "name;protected;folder" lines and the executables file holds "flag
    // name" lines, each ending in CRLF. MaxPostSize dword 00000010 is hex for 16, which is the
    // value the field shows.
    void itShowsTheConfigurationWithItsEnableRules()
    {
        LiveSite site("Photos/;false;@/Pictures/\r\nLocked/;true;@/Music/\r\n", "true hello.cgi\r\n",
                      "\"EverythingIsPasswordProtected\"=dword:00000001\n"
                      "\"UserName\"=\"Ann\"\n\"MaxPostSize\"=dword:00000010\n");
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Web View"));
        QCOMPARE(Labelled<QLineEdit>(dialog, "Username")->text(), QStringLiteral("Ann"));
        QCOMPARE(Labelled<QLineEdit>(dialog, "Email Address")->text(), QString());
        QCOMPARE(Labelled<QLineEdit>(dialog, "My WebPages Folder")->text(), QString::fromStdString(site.profile.www));
        QCOMPARE(Labelled<QLineEdit>(dialog, "Maximum Postdata Size")->text(), QStringLiteral("16"));

        QTableView* shares = SharesList(dialog);
        QTableView* exes = ExesList(dialog);
        QVERIFY(shares && exes);
        QCOMPARE(Headers(shares), (QStringList{"Name", "Protected", "Folder"}));
        QCOMPARE(Headers(exes), (QStringList{"Executable", "Name"}));
        const QString pictures = QString::fromStdString(site.pictures);
        const QString music = QString::fromStdString(site.music);
        // With everything protected, a share stored as unprotected shows "false (true by
        // default)".
        QCOMPARE(Rows(shares), (QStringList{"Photos/ | false (true by default) | " + pictures + "/",
                                            "Locked/ | true | " + music + "/"}));
        QCOMPARE(Rows(exes), QStringList{"true | hello.cgi"});
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("web_view")));

        // "Password Protected" acts at once and refills the list.
        QCheckBox* everything = Named<QCheckBox>(dialog, "Password Protected");
        QVERIFY(everything->isChecked());
        // One click changes the view at once and refills the shares list, so the note disappears
        // from the first row.
        QTest::mouseClick(everything, Qt::LeftButton);
        QVERIFY(!site.view().EverythingIsPasswordProtected());
        QCOMPARE(Rows(shares).first(), "Photos/ | false | " + pictures + "/");

        // Each "Allow" box enables its own controls, and acts at once.
        QCheckBox* listing = Named<QCheckBox>(dialog, "Allow Folder &Listing");
        QCheckBox* execute = Named<QCheckBox>(dialog, "Allow &File Execution");
        const QList<QWidget*> listingControls = {Named<QCheckBox>(dialog, "Listing is too &cute"),
                                                 Named<QCheckBox>(dialog, "Mod&ern listing"),
                                                 shares,
                                                 Named<QPushButton>(dialog, "&Add"),
                                                 Named<QPushButton>(dialog, "&Delete"),
                                                 Named<QPushButton>(dialog, "&Toggle")};
        const QList<QWidget*> executeControls = {exes, Named<QCheckBox>(dialog, "Allow &Post File"),
                                                 Labelled<QLineEdit>(dialog, "Maximum Postdata Size"),
                                                 Named<QPushButton>(dialog, "&Modify")};
        // Both boxes start checked. On the first pass listing goes off while execute is still on,
        // so the execute controls stay enabled (!false). On the second pass listing comes back on
        // while execute is still off from the first pass, so they are disabled (!true). The
        // execute click then brings them into line with its own state.
        for (bool on : {false, true}) {
            QTest::mouseClick(listing, Qt::LeftButton);
            QCOMPARE(site.view().AllowListing(), on);
            for (QWidget* control : listingControls)
                QCOMPARE(control->isEnabled(), on);
            for (QWidget* control : executeControls)
                QCOMPARE(control->isEnabled(), !on);  // still as the other box left them
            QTest::mouseClick(execute, Qt::LeftButton);
            QCOMPARE(site.view().AllowExecute(), on);
            for (QWidget* control : executeControls)
                QCOMPARE(control->isEnabled(), on);
            if (!on)
                QVERIFY(SaveScreenshot(dialog, QStringLiteral("web_view_nothing_allowed")));
        }
        dialog.reject();
    }

    void aStoredConfigurationWithEverythingOffOpensDisabled()
    {
        // Both "Allow" switches are stored as 0, so their controls start disabled without any
        // click.
        LiveSite site({}, {}, "\"AllowListing\"=dword:00000000\n\"AllowExecute\"=dword:00000000\n");
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        QVERIFY(!SharesList(dialog)->isEnabled());
        QVERIFY(!Named<QPushButton>(dialog, "&Add")->isEnabled());
        QVERIFY(!ExesList(dialog)->isEnabled());
        QVERIFY(!Labelled<QLineEdit>(dialog, "Maximum Postdata Size")->isEnabled());
        dialog.reject();
    }

    void addingAShareChecksTheInputThenTheClashes_data()
    {
        QTest::addColumn<QString>("name");
        // Rows with reopened true are the clashes: after the message the "Share Folder" dialog
        // opens again, empty. Input errors end without reopening it.
        QTest::addColumn<QString>("folder");  // "@pictures", "@www", "@music" stand for the profile's folders
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reopened");

        // A 63-character name is accepted; 64 characters is refused.
        QTest::newRow("63 characters") << QString(63, 'n') << "@music"
                                       << "" << false;
        QTest::newRow("64 characters") << QString(64, 'n') << "@music"
                                       << "Error: Share Name Length Must\nBe Less Than 64 Characters" << false;
        // Each refused character gets its own row, named by its code point in four hex digits.
        const QString refused = QStringLiteral("`'\"!@#$^&?\t;");
        for (QChar c : refused)
            QTest::addRow("refused character %04x", c.unicode())
                << QStringLiteral("my") + c + QStringLiteral("share") << "@music"
                << "Error: Share Name Has Illegal Characters" << false;
        QTest::newRow("no name") << ""
                                 << "@music"
                                 << "Error: You Must Enter A Share Name" << false;
        QTest::newRow("no folder") << "Music"
                                   << ""
                                   << "Error: You Must Enter A Folder Name" << false;
        QTest::newRow("folder missing") << "Music"
                                        << "@music/missing"
                                        << "Error: You Must Enter A Valid Folder Name" << false;
        // The working folder is already served, so it cannot be shared again.
        QTest::newRow("the working folder") << "Site"
                                            << "@www"
                                            << "Error: Folder\n@www/\nexists as\n@www" << true;
        // The existing share maps Pictures/Holiday, which lies inside Pictures, so the new folder
        // would take it in.
        QTest::newRow("holds a share") << "All"
                                       << "@pictures"
                                       << "Error: Folder\n@pictures/Holiday/\nIs already included with\n@pictures/"
                                       << true;
        // Share names are compared without regard to case, each with a trailing "/".
        QTest::newRow("name differs in case") << "PHOTOS"
                                              << "@music"
                                              << "Error: Mapping Name\nPHOTOS/\nexists as\nPhotos/" << true;
    }
    void addingAShareChecksTheInputThenTheClashes()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QFETCH(bool, reopened);
        // One existing share, "Photos", maps the Holiday folder; this is what the clash rows run
        // into.
        LiveSite site("Photos/;false;@/Pictures/Holiday/\r\n");
        // Kept so the file can be compared after the adds, which must not write it.
        const std::string stored = site.profile.Read(site.profile.DataFile("Folders.txt"));
        auto expand = [&](QString text) {
            return text.replace("@pictures", QString::fromStdString(site.pictures))
                .replace("@www", QString::fromStdString(site.profile.www))
                .replace("@music", QString::fromStdString(site.music));
        };
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();

        QStringList shown;
        bool reopenedEmpty = false;
        // The order of the steps is the order in which the windows are expected: the fill, then
        // the message if any, then the reopened dialog.
        std::vector<ModalAnswers::Step> steps = {FillShare(name, expand(folder), false)};
        if (!message.isEmpty())
            steps.push_back(RecordMessage(shown));
        if (reopened)
            steps.push_back(CancelEmptyShare(reopenedEmpty));
        ModalAnswers answers(steps);
        QTest::mouseClick(Named<QPushButton>(dialog, "&Add"), Qt::LeftButton);
        // Waits until every step has run and no modal window remains, and counts any window the
        // script did not expect.
        QTRY_COMPARE(answers.answered(), steps.size());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(answers.unexpected(), size_t(0));

        const std::vector<FolderRecord>& shares = site.view().AdditionalShares();
        if (message.isEmpty()) {
            // An accepted share is appended after the existing one, with "/" added to its name. It
            // serves its folder at once, before OK.
            QCOMPARE(shares.size(), size_t(2));
            QCOMPARE(QString::fromStdString(shares[1].name), name + "/");
            QCOMPARE(Rows(SharesList(dialog)).size(), 2);
            QCOMPARE(site.Get("/" + name.toStdString() + "/a.txt"), 200);
        } else {
            QCOMPARE(shown, QStringList{expand(message)});
            QCOMPARE(reopenedEmpty, reopened);
            QCOMPARE(shares.size(), size_t(1));
            QCOMPARE(Rows(SharesList(dialog)).size(), 1);
        }
        // Nothing is written before OK.
        QCOMPARE(site.profile.Read(site.profile.DataFile("Folders.txt")), stored);
        dialog.reject();
    }

    void theShareFolderDialogIsLabelledAndPicksAFolder()
    {
        TempProfile profile;
        ShareFolderDialog dialog;
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Share Folder"));
        QVERIFY(Labelled<QLineEdit>(dialog, "Share Name:"));
        QLineEdit* folder = Labelled<QLineEdit>(dialog, "Folder:");
        QVERIFY(folder);
        QVERIFY(Named<QCheckBox>(dialog, "Password Protected"));
        Labelled<QLineEdit>(dialog, "Share Name:")->setText("Photos");
        QVERIFY(SaveScreenshot(dialog, QStringLiteral("share_folder")));

        ModalAnswers answers({[&](QWidget& window) {
            auto* picker = qobject_cast<QFileDialog*>(&window);
            QVERIFY(picker);
            picker->setDirectory(QString::fromStdString(profile.www));
            static_cast<QDialog*>(picker)->accept();
        }});
        QTest::mouseClick(Named<QPushButton>(dialog, "&Browse"), Qt::LeftButton);
        QTRY_COMPARE(answers.answered(), size_t(1));
        QTRY_COMPARE(folder->text(), QString::fromStdString(profile.www));
        dialog.reject();
    }

    // While the dialog is open every change reaches the next request; OK
    // stores the fields and writes both files, and the server goes on
    // answering as the dialog left it.
    void changesAreLiveAndOkStoresThem()
    {
        // No data files are given, so there are no shares and hello.cgi starts unmarked.
        LiveSite site;
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();
        // No "Photos" share yet (404), and the script is not allowed to run (403).
        QCOMPARE(site.Get("/Photos/a.txt"), 404);
        QCOMPARE(site.Get("/Scripts/hello.cgi"), 403);

        ModalAnswers answers({FillShare("Photos", QString::fromStdString(site.pictures), false)});
        QTest::mouseClick(Named<QPushButton>(dialog, "&Add"), Qt::LeftButton);
        QTRY_COMPARE(answers.answered(), size_t(1));
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(site.Get("/Photos/a.txt"), 200);

        QTableView* shares = SharesList(dialog);
        // Double-clicking a share flips its protection, so a request without credentials now gets
        // 401.
        DoubleClickRow(shares, 0);
        QCOMPARE(Rows(shares).first().section(" | ", 1, 1), QStringLiteral("true"));
        QCOMPARE(site.Get("/Photos/a.txt"), 401);
        // Toggle acts on the selected row; the two presses undo each other.
        shares->selectRow(0);
        QTest::mouseClick(Named<QPushButton>(dialog, "&Toggle"), Qt::LeftButton);
        QCOMPARE(site.Get("/Photos/a.txt"), 200);
        QTest::mouseClick(Named<QPushButton>(dialog, "&Toggle"), Qt::LeftButton);
        QCOMPARE(site.Get("/Photos/a.txt"), 401);

        QTableView* exes = ExesList(dialog);
        // With no executables file, the script found in the folder starts as "false".
        QCOMPARE(Rows(exes), QStringList{"false | hello.cgi"});
        DoubleClickRow(exes, 0);
        QCOMPARE(Rows(exes), QStringList{"true | hello.cgi"});
        // The script's output reaches the client: printf writes a header, a blank line and "hi".
        Answer ran = Exchange(site.port, "/Scripts/hello.cgi");
        QCOMPARE(ran.status, 200);
        QCOMPARE(QString::fromStdString(ran.body), QStringLiteral("hi"));
        exes->selectRow(0);
        // Modify flips the selected script, so two presses leave it "true".
        QTest::mouseClick(Named<QPushButton>(dialog, "&Modify"), Qt::LeftButton);
        QCOMPARE(site.Get("/Scripts/hello.cgi"), 403);
        QTest::mouseClick(Named<QPushButton>(dialog, "&Modify"), Qt::LeftButton);

        // Protecting everything makes even the home page ask for credentials.
        QTest::mouseClick(Named<QCheckBox>(dialog, "Password Protected"), Qt::LeftButton);
        QCOMPARE(site.Get("/index.html"), 401);
        QTest::mouseClick(Named<QCheckBox>(dialog, "Password Protected"), Qt::LeftButton);
        QCOMPARE(site.Get("/index.html"), 200);

        Labelled<QLineEdit>(dialog, "Username")->setText("Ann");
        Labelled<QLineEdit>(dialog, "Email Address")->setText("ann@example.org");
        QLineEdit* postSize = Labelled<QLineEdit>(dialog, "Maximum Postdata Size");
        postSize->clear();
        // The field takes digits only, so the x is dropped.
        QTest::keyClicks(postSize, "5x000");  // digits only
        QCOMPARE(postSize->text(), QStringLiteral("5000"));
        QTest::mouseClick(Named<QCheckBox>(dialog, "Listing is too &cute"), Qt::LeftButton);
        QCheckBox* modern = Named<QCheckBox>(dialog, "Mod&ern listing");
        // FirstTimeRun is set in the registry file.
        QVERIFY(!modern->isChecked());  // a profile that has run before keeps the classic page
        QTest::mouseClick(modern, Qt::LeftButton);
        QTest::mouseClick(Named<QCheckBox>(dialog, "Allow &Post File"), Qt::LeftButton);
        // OK stores the fields and both data files.
        QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());

        // The last toggle left Photos protected, and the second Modify left hello.cgi runnable.
        QCOMPARE(site.profile.Read(site.profile.DataFile("Folders.txt")), "Photos/;true;" + site.pictures + "/\r\n");
        QCOMPARE(site.profile.Read(site.profile.DataFile("Executables.txt")), std::string("true hello.cgi\r\n"));
        const std::string registry = site.profile.Read("registry.reg");
        // 5000 was entered, yet dword 00000800 (2048) is what is stored. MaxPostBytes is 2048 ×
        // 1048576 = 2147483648.
        for (const char* line :
             {"\"UserName\"=\"Ann\"", "\"UserEmail\"=\"ann@example.org\"", "\"MaxPostSize\"=dword:00000800",
              "\"ListingIsTooCute\"=dword:00000001", "\"ListingStyle\"=dword:00000001",
              "\"EmitUpcatchScript\"=dword:00000000", "\"EverythingIsPasswordProtected\"=dword:00000000"})
            QVERIFY2(registry.find(line) != std::string::npos, line);
        QCOMPARE(site.view().MaxPostBytes(), 2048u * 1048576u);
        // The server goes on answering as the dialog left it: a protected share and a runnable
        // script.
        QCOMPARE(site.Get("/Photos/a.txt"), 401);
        QCOMPARE(site.Get("/Scripts/hello.cgi"), 200);

        // What was stored is what a fresh start loads.
        WebView reloaded;
        QCOMPARE(reloaded.AdditionalShares().size(), size_t(1));
        QCOMPARE(reloaded.AdditionalShares()[0].isProtected, 1u);
        QCOMPARE(reloaded.FindExecutable("hello.cgi")->runAsProgram, 1u);
        QCOMPARE(QString::fromStdString(reloaded.UserName()), QStringLiteral("Ann"));
        QVERIFY(reloaded.Form().listingStyle == ListingStyle::Modern);
    }

    // Cancel goes back to what is stored, writes both files back as read
    // (a share whose folder is gone and a script that is gone are left
    // out, a new script is added), and the server answers as before.
    void cancelRestoresTheStoredState()
    {
        // "Gone" points at a folder that does not exist and gone.cgi is not in the scripts folder,
        // so the dialog lists two shares and leaves both out.
        LiveSite site("Photos/;true;@/Pictures/\r\nGone/;false;@/gone/\r\nSongs/;false;@/Music/\r\n",
                      "true gone.cgi\r\ntrue hello.cgi\r\n");
        // Written after the executables file, so new.cgi appears only because the folder is read.
        site.profile.Write(site.profile.www + "/Scripts/new.cgi", "#!/bin/sh\n");
        QCOMPARE(site.Get("/Photos/a.txt"), 401);
        QCOMPARE(site.Get("/index.html"), 200);  // the server takes in where the shares lie

        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();
        QTableView* shares = SharesList(dialog);
        QCOMPARE(Rows(shares).size(), 2);
        shares->selectRow(0);
        // Each change reaches the server at once: Photos is unprotected (200), Songs is deleted,
        // and hello.cgi is unmarked (403).
        QTest::mouseClick(Named<QPushButton>(dialog, "&Toggle"), Qt::LeftButton);
        QCOMPARE(site.Get("/Photos/a.txt"), 200);
        shares->selectRow(1);
        QTest::mouseClick(Named<QPushButton>(dialog, "&Delete"), Qt::LeftButton);
        QCOMPARE(Rows(shares).size(), 1);
        DoubleClickRow(ExesList(dialog), 0);
        QCOMPARE(site.Get("/Scripts/hello.cgi"), 403);
        QTest::mouseClick(Named<QCheckBox>(dialog, "Allow Folder &Listing"), Qt::LeftButton);
        Labelled<QLineEdit>(dialog, "Username")->setText("Bob");
        // Escape cancels the dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());

        // The rewritten files hold what was read: Gone is dropped and Songs is back. gone.cgi is
        // dropped and new.cgi is added as "false" after hello.cgi.
        QCOMPARE(site.profile.Read(site.profile.DataFile("Folders.txt")),
                 "Photos/;true;" + site.pictures + "/\r\nSongs/;false;" + site.music + "/\r\n");
        QCOMPARE(site.profile.Read(site.profile.DataFile("Executables.txt")),
                 std::string("true hello.cgi\r\nfalse new.cgi\r\n"));
        QVERIFY(site.view().AllowListing());
        // No UserName is stored, so the account's display name comes back.
        QCOMPARE(site.view().UserName(), AccountDisplayName());
        QCOMPARE(site.Get("/Photos/a.txt"), 401);
        QCOMPARE(site.Get("/Scripts/hello.cgi"), 200);
        QCOMPARE(site.profile.Read("registry.reg").find("Bob"), std::string::npos);
    }

    // A data file that cannot be written is not reported, and what it
    // held is not lost: the old file stays whole, the server keeps the
    // new configuration.
    void dataFilesThatCannotBeWrittenLoseNothing()
    {
        // One unprotected share and a script not allowed to run; the two double-clicks below flip
        // both.
        LiveSite site("Holiday/;false;@/Pictures/Holiday/\r\n", "false hello.cgi\r\n");
        const std::string stored = site.profile.Read(site.profile.DataFile("Folders.txt"));
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();
        DoubleClickRow(SharesList(dialog), 0);
        DoubleClickRow(ExesList(dialog), 0);
        {
            // While tiny lives, no file may grow past 4 bytes, so saving on OK fails. It is
            // released once the click returns.
            WritesFail tiny(4);
            QTest::mouseClick(Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        }
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        // No message reaches the operator.
        QCOMPARE(site.ui.messages, std::vector<std::string>{});
        // Both data files are left as they were, while the server keeps the flipped settings: 401
        // for the share and 200 for the script.
        QCOMPARE(site.profile.Read(site.profile.DataFile("Folders.txt")), stored);
        QCOMPARE(site.profile.Read(site.profile.DataFile("Executables.txt")), std::string("false hello.cgi\r\n"));
        QCOMPARE(site.Get("/Holiday/b.txt"), 401);
        QCOMPARE(site.Get("/Scripts/hello.cgi"), 200);
        // No file with ".tmp" in its name is left in the data folder.
        for (const auto& entry : fs::directory_iterator(site.profile.home + "/data/WebServer"))
            QVERIFY2(entry.path().filename().string().find(".tmp") == std::string::npos, entry.path().c_str());
    }

    void columnWidthsAreStoredWhenTheDialogCloses()
    {
        LiveSite site;
        {
            WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
            // Once shown, the widths are already in the registry: 100 for Name and 60 for
            // Protected. Folder fills the rest, so a 500-pixel viewport gives 500 − 100 − 60 − 10
            // = 330.
            dialog.show();
            uint32_t width = 0;
            QVERIFY(ServerRegistry().SubKey("ColumnsFolders").GetEntry("Name", width));
            QCOMPARE(width, 100u);
            QVERIFY(ServerRegistry().SubKey("ColumnsFolders").GetEntry("Protected", width));
            QCOMPARE(width, 60u);
            QVERIFY(ServerRegistry().SubKey("ColumnsFolders").GetEntry("Folder", width));
            QCOMPARE(int(width), SharesList(dialog)->columnWidth(2));
            // The folder column fills the list, less a margin.
            QCOMPARE(int(width), SharesList(dialog)->viewport()->width() - 100 - 60 - 10);
            QVERIFY(ServerRegistry().SubKey("ColumnsExes").GetEntry("Executable", width));
            QCOMPARE(width, 100u);
            SharesList(dialog)->setColumnWidth(0, 150);
            ExesList(dialog)->setColumnWidth(1, 222);
            // Rejecting also stores the widths; the dialog is destroyed as the block ends.
            dialog.reject();
        }
        uint32_t width = 0;
        QVERIFY(ServerRegistry().SubKey("ColumnsFolders").GetEntry("Name", width));
        QCOMPARE(width, 150u);
        QVERIFY(ServerRegistry().SubKey("ColumnsExes").GetEntry("Name", width));
        QCOMPARE(width, 222u);
        // A dialog opened afterwards takes the widths that were stored.
        WebViewDialog again(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        again.show();
        QCOMPARE(SharesList(again)->columnWidth(0), 150);
        QCOMPARE(ExesList(again)->columnWidth(1), 222);
        again.accept();
    }

    void browseMakesThePickedFolderTheWorkingFolderAtOnce()
    {
        LiveSite site;
        const std::string other = site.profile.home + "/other";
        site.profile.Write(other + "/index.html", "<p>other</p>");
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();
        // The picker is answered with the other folder; the working folder changes before OK.
        ModalAnswers answers({[&](QWidget& window) {
            auto* picker = qobject_cast<QFileDialog*>(&window);
            QVERIFY(picker);
            picker->setDirectory(QString::fromStdString(other));
            static_cast<QDialog*>(picker)->accept();
        }});
        QTest::mouseClick(Named<QPushButton>(dialog, "&Browse"), Qt::LeftButton);
        QTRY_COMPARE(answers.answered(), size_t(1));
        QTRY_COMPARE(Labelled<QLineEdit>(dialog, "My WebPages Folder")->text(), QString::fromStdString(other));
        QCOMPARE(site.view().WorkingFolder(), other);
        // The next request is served from the picked folder.
        QCOMPARE(Exchange(site.port, "/index.html").body, std::string("<p>other</p>"));
        dialog.reject();  // back to the stored folder
        QCOMPARE(site.view().WorkingFolder(), site.profile.www);
    }

    void helpOpensTheWizardPage()
    {
        LiveSite site;
        site.profile.Write("help/WebServer/wizard.html", "<p>wizard</p>");
        // File URLs go to the CatchUrl slot of this object instead of a browser; the handler is
        // removed right after the click.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "CatchUrl");
        WebViewDialog dialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded);
        dialog.show();
        QTest::mouseClick(Button(dialog, QDialogButtonBox::Help), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY2(lastUrl_.toLocalFile().endsWith(QStringLiteral("/help/WebServer/wizard.html")),
                 qPrintable(lastUrl_.toString()));
        // Help does not close the dialog.
        QVERIFY(dialog.isVisible());
        dialog.reject();
    }

    // The Tools menu's "&Wizard" reads the scripts folder again as the
    // dialog opens; the Options dialog's button runs it over itself.
    void theWizardCommandAndTheOptionsButtonOpenIt()
    {
        LiveSite site;
        ServerWindow frame(site.document, site.ui, ServerRegistry());
        QVERIFY(frame.action(Command::Wizard)->isEnabled());
        // Written after the window is built but before the command, so the row below shows that
        // the folder is read as the dialog opens.
        site.profile.Write(site.profile.www + "/Scripts/later.cgi", "#!/bin/sh\n");
        QStringList rows;
        {
            ModalAnswers fromMenu({[&](QWidget& window) {
                auto* dialog = qobject_cast<WebViewDialog*>(&window);
                QVERIFY(dialog);
                rows = Rows(ExesList(*dialog));
                dialog->reject();
            }});
            frame.action(Command::Wizard)->trigger();
            QTRY_COMPARE(fromMenu.answered(), size_t(1));
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        QVERIFY(rows.contains(QStringLiteral("false | later.cgi")));

        OptionsValues values;
        values.port = site.port;
        values.bindingIp = "127.0.0.1";
        QString webViewOver;
        // The first step meets the Options dialog. Its Wizard click returns only after the second
        // step has answered the Web View dialog, and then Options is rejected.
        ModalAnswers fromOptions({
            [](QWidget& window) {
                QPushButton* wizard = Named<QPushButton>(window, "&Wizard");
                QVERIFY(wizard && wizard->isEnabled());
                wizard->click();  // returns once the Web View dialog is answered
                qobject_cast<QDialog*>(&window)->reject();
            },
            [&](QWidget& window) {
                QVERIFY(qobject_cast<WebViewDialog*>(&window));
                // Records the title of the window the Web View dialog opens over.
                webViewOver = window.parentWidget() ? window.parentWidget()->windowTitle() : QString();
                QTest::mouseClick(Button(window, QDialogButtonBox::Ok), Qt::LeftButton);
            },
        });
        bool runnerCalled = false;
        // The runner is what the Options dialog's Wizard button calls, with that dialog as the
        // parent.
        const bool confirmed = RunOptionsDialog(
            values, OptionsMode::Normal, nullptr, [&](OptionsMode, QWidget* parent) {
                runnerCalled = true;
                return RunDialog(site.view(), ServerRegistry(), ExecutablesOnOpen::AsLoaded, parent);
            });
        // Options was rejected, so nothing is confirmed even though the Web View dialog got OK.
        QVERIFY(!confirmed);
        QCOMPARE(fromOptions.answered(), size_t(2));
        QVERIFY(runnerCalled);
        QCOMPARE(webViewOver, QStringLiteral("Options"));
    }

public slots:
    // A public slot, so QDesktopServices can call it by the name given to setUrlHandler.
    void CatchUrl(const QUrl& url) { lastUrl_ = url; }

private:
    // The last file URL handed to CatchUrl.
    QUrl lastUrl_;
};

KX_QTEST_CLASS(WebViewDialogTest);
#include "web_view_dialog_test.moc"
