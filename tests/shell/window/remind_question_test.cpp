#include "shell/window/remind_question.h"
#include "settings/settings_store.h"
#include "tests/shell/window/modal_helpers.h"
#include "tests/temp_profile.h"

#include <QCheckBox>
#include <QtTest>

namespace {
const QString kQuestion = QStringLiteral("Would you like to hide the application and run it in the system tray?");
}

class RemindQuestionTest : public QObject {
    Q_OBJECT
private slots:
    void aRememberedAnswerIsGivenWithoutAsking()
    {
        TempProfile profile;
        SettingsStore store("Software\\MorvaneUtilities\\WebServer");
        store.PutEntry("CloseToTray", 1u);
        store.PutEntry("MinimizeToTray", 0u);
        QVERIFY(AskYesNoDontRemind(nullptr, store, "CloseToTray", kQuestion));
        QVERIFY(!AskYesNoDontRemind(nullptr, store, "MinimizeToTray", kQuestion));
    }

    void theAnswerIsRememberedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("button");
        QTest::newRow("yes, remembered") << true << int(QMessageBox::Yes);
        QTest::newRow("no, remembered") << true << int(QMessageBox::No);
        QTest::newRow("yes, ask again") << false << int(QMessageBox::Yes);
    }
    void theAnswerIsRememberedOnlyWhenAsked()
    {
        QFETCH(bool, tick);
        QFETCH(int, button);
        TempProfile profile;
        SettingsStore store("Software\\MorvaneUtilities\\WebServer");
        QString asked;
        WhenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            asked = box->text();
            box->checkBox()->setChecked(tick);
            box->button(QMessageBox::StandardButton(button))->click();
        });
        bool yes = AskYesNoDontRemind(nullptr, store, "CloseToTray", kQuestion);
        QCOMPARE(asked, kQuestion);
        QCOMPARE(yes, button == QMessageBox::Yes);
        uint32_t remembered = 7;
        QCOMPARE(store.GetEntry("CloseToTray", remembered), tick);
        if (tick)
            QCOMPARE(remembered, yes ? 1u : 0u);
    }

    void aNoticeTickedNotToShowAgainStaysAway_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("shown again") << false;
        QTest::newRow("not shown again") << true;
    }
    void aNoticeTickedNotToShowAgainStaysAway()
    {
        QFETCH(bool, tick);
        TempProfile profile;
        SettingsStore store("Software\\MorvaneUtilities\\WebServer");
        const QString notice = QStringLiteral("Minimizing the preview window will hide it");
        int shown = 0;
        auto answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QCOMPARE(box->text(), notice);
            ++shown;
            box->checkBox()->setChecked(tick);
            box->button(QMessageBox::Ok)->click();
        };
        WhenModalAppears(answer);
        ShowOkDontRemind(nullptr, store, "MinimizePreview", notice);
        QCOMPARE(shown, 1);
        if (!tick)
            WhenModalAppears(answer);
        ShowOkDontRemind(nullptr, store, "MinimizePreview", notice);
        QCOMPARE(shown, tick ? 1 : 2);
        uint32_t stored = 0;
        QCOMPARE(store.GetEntry("MinimizePreview", stored), tick);
    }
};

QTEST_MAIN(RemindQuestionTest)
#include "remind_question_test.moc"
