#include "shell/window/help_pages.h"

#include "tests/qt_test_classes.h"
#include "tests/shell/window/modal_helpers.h"
#include "tests/temp_profile.h"

#include <QDesktopServices>
#include <QtTest>

class HelpPagesTest : public QObject {
    Q_OBJECT
public slots:
    void CatchUrl(const QUrl& url) { opened_ << url; }

private slots:
    // Run from the build tree, as the README has it, with a profile that
    // carries no help of its own: the pages beside the binary serve.
    void thePagesBesideTheBinaryServe_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("index") << "index.html";
        QTest::newRow("wizard") << "wizard.html";
    }
    void thePagesBesideTheBinaryServe()
    {
        QFETCH(QString, page);
        TempProfile profile;
        opened_.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "CatchUrl");
        OpenHelp(nullptr, page);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opened_.size(), 1);
        QFile shown(opened_[0].toLocalFile());
        QFile source(QStringLiteral(KX_SOURCE_DIR "/shell/window/help/") + page);
        QVERIFY(shown.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        QCOMPARE(shown.readAll(), source.readAll());
    }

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
        AnswerNextMessageBox(QMessageBox::Ok, &shown);
        OpenHelp(nullptr, page);
        QCOMPARE(shown, QStringLiteral("Unable to find help files!"));
    }

private:
    QList<QUrl> opened_;
};

KX_QTEST_CLASS(HelpPagesTest);
#include "help_pages_test.moc"
