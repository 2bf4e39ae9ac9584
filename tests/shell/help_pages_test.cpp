/*
 * Checks that OpenHelp reports missing help when the profile's help folder exists but lacks the
 * requested page. The temporary profile gets a help folder that holds only another page. The next
 * message box is answered with OK and its text captured, and that text is then compared with the
 * expected message, once for each page.
 */
#include "shell/help_pages.h"
#include "tests/shell/modal_helpers.h"
#include "tests/temp_profile.h"

#include <QtTest>

class HelpPagesTest : public QObject {
    Q_OBJECT
private slots:
    // The profile's own help folder, which is used when it exists, lacks the page.
    void missingHelpPagesAreReported_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("no index page") << "index.html";
        QTest::newRow("no wizard page") << "wizard.html";
    }
    void missingHelpPagesAreReported()
    {
        QFETCH(QString, page);
        TempProfile profile;
        profile.Write("help/WebServer/other.html", "<p>not the page asked for</p>");
        QString shown;
        // Set up before OpenHelp, so the modal box gets answered once it appears.
        AnswerNextMessageBox(QMessageBox::Ok, &shown);
        OpenHelp(nullptr, page);
        QCOMPARE(shown, QStringLiteral("Unable to find help files!"));
    }
};

QTEST_MAIN(HelpPagesTest)
#include "help_pages_test.moc"
