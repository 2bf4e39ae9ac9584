/*
 * Tests the main server window built over a ServerDocument and an event loop, with
 * RecordingOperator capturing what would be shown to the person. The cases cover the menu layout
 * and prompts, Statistics being enabled only with file logging on, Statistics handing today's log
 * to xdg-open and reporting failures, the status bar, closing with no tray, the tray menu, and
 * window placement kept across runs. Settings come from a TempProfile whose registry.reg is
 * written before the document and window are built, so both read it.
 */
#include "shell/window/server_window.h"

#include "server/core/access_log.h"
#include "server/core/server_document.h"
#include "settings/server_settings.h"
#include "support/event_loop.h"
#include "tests/qt_test_classes.h"
#include "tests/shell/window/modal_helpers.h"
#include "tests/temp_profile.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// Records what the core and the window ask of the person.
class RecordingOperator : public OperatorInterface {
public:
    // Only the message text is kept; title and icon are dropped, so tests compare text alone.
    void ShowMessage(std::string_view text, std::string_view, MessageIcon) override { messages.emplace_back(text); }
    void ShowStatusText(std::string_view) override {}
    void SetTitle(std::string_view) override {}
    // Answers OK to every Options dialog, changing only the statistics viewer when a test has set
    // statsApp.
    bool RunOptionsDialog(OptionsValues& values, OptionsMode) override
    {
        if (statsApp)
            values.statsApp = *statsApp;
        return true;
    }
    std::optional<std::string> AskRootFolder(std::string_view) override { return std::nullopt; }
    void OpenHomePage(std::string_view) override {}
    // Records the exit code instead of ending, so tests can check for 0.
    void EndProgram(int exitCode) override { ended = exitCode; }

    std::vector<std::string> messages;
    std::optional<int> ended;
    std::optional<std::string> statsApp;  // typed into the Options dialog
};

// The menu as the person sees it: "Menu: Item | - | Item" per menu, with
// each item's status-bar prompt.
QStringList MenuLayout(const QMenuBar& bar)
{
    // Walks every top-level action and dereferences its menu, so each must have one. An item
    // becomes "&Help {Open the help documentation}", and a separator becomes "-".
    QStringList menus;
    for (QAction* top : bar.actions()) {
        QStringList items;
        for (QAction* item : top->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text() + " {" + item->statusTip() + "}");
        menus << top->text() + ": " + items.join(" | ");
    }
    return menus;
}

}  // namespace

class ServerWindowTest : public QObject {
    Q_OBJECT
private:
    // Member order matters: the profile comes first, the document needs the loop and operator, and
    // the window needs the document. Destruction runs in reverse, so the window goes first.
    struct Fixture {
        TempProfile profile;
        EventLoop loop;
        RecordingOperator ui;
        ServerDocument document{loop, ui};
        ServerWindow frame{document, ui, ServerRegistry()};
    };

private slots:
    void theMenuHoldsEveryCommandWithItsPrompt()
    {
        Fixture f;
        QStringList expected = {
            "&Server: &Restart {Restart the server listen connection} | - | E&xit {Quit the web server}",
            "&View: &My Webpage {View your web site} | - | &Clear View {Clear view of all hit documents; reset all "
            "counts} | - | &Status Bar {Show or hide the status bar}",
            "&Camera: &Basic Settings {Sets image quality of the web camera} | S&how {Show or hide Webcam} | "
            "D&isable {Enable\\Disable Webcam} | &Source {Modify Webcam Source} | &Format {Modify Webcam Format} | "
            "&Display {Modify Webcam Display Settings} | -",
            "&Tools: &Options... {Edit the server configuration options} | &Wizard {Run the page generator wizard} | "
            "&Browse Web Folder {Explore the default folder the webserver is using} | - | &Statistics {View the "
            "statistics of your web site} | - | &IP Blocking {Edit the table of blocked IP addresses} | - | &Emit "
            "Default Files {Create the default web pages} | - | &Password Database {Edit the password database}",
            "&Help: &Help {Open the help documentation} | - | &About Webbary... {Learn about the authors of this "
            "server}",
        };
        // Comparing the whole layout makes any moved, renamed or re-prompted item fail the test.
        QCOMPARE(MenuLayout(*f.frame.menuBar()), expected);
        // The status bar command's tooltip is separate from its status-bar prompt.
        QCOMPARE(f.frame.action(Command::StatusBar)->toolTip(), QStringLiteral("Toggle StatusBar"));
    }

    void statisticsIsEnabledOnlyWhileFileLoggingIsOn()
    {
        // Each pass builds its own profile, document and window so the logging flag is read
        // afresh. "dword:0000000" plus the digit gives eight hex digits, 00000000 or 00000001.
        for (uint32_t logging : {0u, 1u}) {
            TempProfile profile;
            profile.Write("registry.reg",
                          "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
                          "\"EnableFileLogging\"=dword:0000000" +
                              std::to_string(logging) + "\n");
            EventLoop loop;
            RecordingOperator ui;
            ServerDocument document(loop, ui);
            ServerWindow frame(document, ui, ServerRegistry());
            // Index 3 is Tools, in the order Server, View, Camera, Tools, Help. Emitting
            // aboutToShow directly runs the enable update without opening the menu.
            QMenu* tools = frame.menuBar()->actions().at(3)->menu();
            emit tools->aboutToShow();
            QCOMPARE(frame.action(Command::Statistics)->isEnabled(), logging == 1);
        }
    }

    // Statistics shows today's log through xdg-open: with the default
    // viewer, and when the viewer named in Options cannot be started (which
    // is reported first). An xdg-open that finds no application (status 4)
    // is reported too, not passed over.
    void statisticsFallsBackToXdgOpenAndSaysWhenItFails_data()
    {
        QTest::addColumn<QString>("statsApp");
        QTest::addColumn<int>("xdgStatus");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("shown");
        // The first two rows keep the default viewer name and go straight to xdg-open; the
        // named-viewer rows are first reported through the operator. Status 4 also brings up a
        // message box whose text must contain `shown`.
        QTest::newRow("default viewer") << "Notepad.exe" << 0 << ""
                                        << "";
        QTest::newRow("default viewer, no application") << "Notepad.exe" << 4 << ""
                                                        << "xdg-open found no application that could show it";
        QTest::newRow("named viewer missing")
            << "no-such-viewer --log" << 0 << "Can't start the statistics viewer \"no-such-viewer --log\""
            << "";
        QTest::newRow("named viewer missing, no application")
            << "no-such-viewer" << 4 << "Can't start the statistics viewer"
            << "Today's log could not be shown";
    }
    void statisticsFallsBackToXdgOpenAndSaysWhenItFails()
    {
        QFETCH(QString, statsApp);
        QFETCH(int, xdgStatus);
        QFETCH(QString, reported);
        QFETCH(QString, shown);
        TempProfile profile;
        profile.Write("registry.reg",
                      "[HKEY_LOCAL_MACHINE\\Software\\MorvaneUtilities\\WebServer]\n"
                      "\"EnableFileLogging\"=dword:00000001\n");
        // Today's log file is written so that Statistics has a file to open.
        const std::string log = GetLogFolder() + LogFileName(std::time(nullptr));
        profile.Write(log, "127.0.0.1 - - [today] \"GET / HTTP/1.1\" 200 5\n");
        const std::string opened = profile.home + "/opened.txt";
        // This xdg-open script appends its arguments to opened.txt and exits with the row's
        // status. Putting its folder first on PATH makes it the one the window finds.
        profile.Write("bin/xdg-open",
                      "#!/bin/sh\necho \"$@\" >> '" + opened + "'\nexit " + std::to_string(xdgStatus) + "\n");
        QFile::setPermissions(QString::fromStdString(profile.home + "/bin/xdg-open"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(profile.home + "/bin:") + path);

        EventLoop loop;
        RecordingOperator ui;
        ServerDocument document(loop, ui);
        ServerWindow frame(document, ui, ServerRegistry());
        ui.statsApp = statsApp.toStdString();
        // Runs the Options step through RecordingOperator, which stores the row's viewer setting.
        document.OnOptions();
        emit frame.menuBar()->actions().at(3)->menu()->aboutToShow();  // Tools: enables Statistics
        QString text;
        // The answer is queued before the trigger because the box is modal; the long wait lets the
        // box appear after the xdg-open child has ended.
        if (!shown.isEmpty())
            AnswerNextMessageBox(QMessageBox::Ok, &text, 30000);
        frame.action(Command::Statistics)->trigger();
        // opened.txt must hold one line, the log path: xdg-open ran once with the log as its only
        // argument.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromStdString(profile.Read(opened)), QString::fromStdString(log + "\n"),
                                  10000);
        if (!shown.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(text.contains(shown), 10000);
            QVERIFY2(text.contains(QString::fromStdString(log)), qPrintable(text));
        }
        // The operator gets exactly one message when a report is expected, and none otherwise.
        QCOMPARE(ui.messages.size(), size_t(reported.isEmpty() ? 0 : 1));
        if (!reported.isEmpty())
            QVERIFY(QString::fromStdString(ui.messages[0]).startsWith(reported));
        qputenv("PATH", path);
    }

    void theStatusBarShowsStateAndUptime()
    {
        Fixture f;
        f.frame.SetStatusText(QStringLiteral("Waiting..."));
        QStringList texts;
        for (QLabel* label : f.frame.statusBar()->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Waiting...")));
        QVERIFY(texts.contains(QStringLiteral("Serving the world for: 00h 00m")));  // not listening yet
    }

    void theStatusBarCommandHidesAndShowsIt()
    {
        Fixture f;
        f.frame.show();
        f.frame.action(Command::StatusBar)->trigger();
        QTRY_VERIFY(!f.frame.statusBar()->isVisible());
        f.frame.action(Command::StatusBar)->trigger();
        QTRY_VERIFY(f.frame.statusBar()->isVisible());
    }

    void withoutATrayClosingEndsTheProgram()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("a tray is present on this display");
        Fixture f;
        f.frame.show();
        // close() returns false because the close event is refused, and the program is asked to
        // end with status 0 instead.
        QVERIFY(!f.frame.close());  // the window stays until the loop ends
        QCOMPARE(f.ui.ended, std::optional<int>(0));
    }

    // The tray's menu: "Show" brings the hidden window back, "Exit" ends
    // the program through its loop, as the Exit command does.
    void theTrayMenuShowsTheWindowAndEndsTheProgram()
    {
        Fixture f;
        auto* tray = f.frame.findChild<QSystemTrayIcon*>();
        QVERIFY(tray && tray->contextMenu());
        const QList<QAction*> items = tray->contextMenu()->actions();
        // The tray menu has two items: Show first, then Exit.
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->text(), QStringLiteral("&Show"));
        QCOMPARE(items[1]->text(), QStringLiteral("E&xit"));
        f.frame.hide();
        items[0]->trigger();
        QVERIFY(f.frame.isVisible());
        QVERIFY(!f.ui.ended);
        // Exit ends through the operator with status 0, as the Exit command does.
        items[1]->trigger();
        QCOMPARE(f.ui.ended, std::optional<int>(0));
    }

    void thePlacementIsSavedAndRestored()
    {
        TempProfile profile;
        QRect placed(40, 50, 640, 360);
        {
            EventLoop loop;
            RecordingOperator ui;
            ServerDocument document(loop, ui);
            ServerWindow frame(document, ui, ServerRegistry());
            frame.setGeometry(placed);
            // SaveState writes the geometry into the profile; leaving the scope destroys the first
            // window before the second one reads it.
            frame.SaveState();
        }
        EventLoop loop;
        RecordingOperator ui;
        ServerDocument document(loop, ui);
        ServerWindow frame(document, ui, ServerRegistry());
        // Only the size is compared; the position is not checked.
        QCOMPARE(frame.geometry().size(), placed.size());
    }
};

KX_QTEST_CLASS(ServerWindowTest);
#include "server_window_test.moc"
