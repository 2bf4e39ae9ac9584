/*
 * Tests the two don't-remind prompts: AskYesNoDontRemind returns a stored answer without asking,
 * and otherwise shows a message box whose checkbox decides whether the chosen answer is written to
 * the store; ShowOkDontRemind shows a notice that, once ticked, is not shown again. Each test
 * works on a scratch settings store. The answer to the box is queued with WhenModalAppears before
 * the call, because the call blocks in the box's own loop until a button is clicked.
 */
#include "shell/window/remind_question.h"

#include "settings/setting_table.h"
#include "tests/qt_test_classes.h"
#include "tests/scratch_settings.h"
#include "tests/shell/window/modal_helpers.h"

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
        ScratchSettings scratch;
        SettingsStore store = scratch.Store("Software\\MorvaneUtilities\\WebServer");
        // A stored 1 stands for a remembered yes and 0 for a remembered no, so the two asks below
        // return true and false with no box shown.
        store.PutEntry("CloseToTray", 1u);
        store.PutEntry("MinimizeToTray", 0u);
        QVERIFY(AskYesNoDontRemind(nullptr, store, setting::kCloseToTray, kQuestion));
        QVERIFY(!AskYesNoDontRemind(nullptr, store, setting::kMinimizeToTray, kQuestion));
    }

    void theAnswerIsRememberedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("button");
        // Each row gives whether the don't-remind box is ticked and which button is pressed.
        QTest::newRow("yes, remembered") << true << int(QMessageBox::Yes);
        QTest::newRow("no, remembered") << true << int(QMessageBox::No);
        QTest::newRow("yes, ask again") << false << int(QMessageBox::Yes);
    }
    void theAnswerIsRememberedOnlyWhenAsked()
    {
        QFETCH(bool, tick);
        QFETCH(int, button);
        ScratchSettings scratch;
        SettingsStore store = scratch.Store("Software\\MorvaneUtilities\\WebServer");
        QString asked;
        // Checks the question text, sets the checkbox from the row, then clicks the row's button
        // to end the modal call below.
        WhenModalAppears([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            asked = box->text();
            box->checkBox()->setChecked(tick);
            box->button(QMessageBox::StandardButton(button))->click();
        });
        bool yes = AskYesNoDontRemind(nullptr, store, setting::kCloseToTray, kQuestion);
        QCOMPARE(asked, kQuestion);
        QCOMPARE(yes, button == QMessageBox::Yes);
        // Starts at 7 so that a value GetEntry left untouched cannot pass as 1 or 0.
        uint32_t remembered = 7;
        // GetEntry reports whether the entry exists; it must exist exactly when the box was
        // ticked.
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
        ScratchSettings scratch;
        SettingsStore store = scratch.Store("Software\\MorvaneUtilities\\WebServer");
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
        ShowOkDontRemind(nullptr, store, setting::kMinimizePreview, notice);
        QCOMPARE(shown, 1);
        // A second answer is queued only when the notice is expected a second time; `shown` then
        // counts 2, or stays 1 when ticked.
        if (!tick)
            WhenModalAppears(answer);
        ShowOkDontRemind(nullptr, store, setting::kMinimizePreview, notice);
        QCOMPARE(shown, tick ? 1 : 2);
        uint32_t stored = 0;
        // The notice's setting is written only when the box was ticked.
        QCOMPARE(store.GetEntry("MinimizePreview", stored), tick);
    }
};

KX_QTEST_CLASS(RemindQuestionTest);
#include "remind_question_test.moc"
