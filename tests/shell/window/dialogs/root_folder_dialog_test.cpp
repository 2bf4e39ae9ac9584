/*
 * Drives the root folder dialog itself: its title, a box filled with the folder it was given and
 * labelled by a buddy label, and what OK does with each kind of entry. OK closes the dialog as
 * accepted only for a full path and hands back the trimmed text. Anything else brings up a warning
 * box and keeps the dialog open. Each data row runs the dialog's own modal loop, with a zero-delay
 * timer pressing OK from inside it.
 */
#include "shell/window/dialogs/root_folder_dialog.h"

#include "tests/qt_test_classes.h"
#include "tests/shell/window/modal_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class RootFolderDialogTest : public QObject {
    Q_OBJECT
private slots:
    void theQuestionLabelsTheFolderBox()
    {
        RootFolderDialog dialog(QStringLiteral("/nowhere/www"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("HTTP Root Folder"));
        auto* box = dialog.findChild<QLineEdit*>();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("/nowhere/www"));
        bool labelled = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labelled = labelled || label->buddy() == box;
        QVERIFY(labelled);
    }

    void okTakesOnlyAFullPath_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("full path") << "  /home/me/site  " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("relative") << "site" << false;
        QTest::newRow("home shorthand") << "~/site" << false;
    }
    void okTakesOnlyAFullPath()
    {
        QFETCH(QString, entered);
        QFETCH(bool, accepted);
        RootFolderDialog dialog(QStringLiteral("/nowhere/www"));
        dialog.findChild<QLineEdit*>()->setText(entered);
        QString warning;
        // Arranged before exec, so the warning a refused entry raises is answered and its text
        // kept.
        if (!accepted)
            AnswerNextMessageBox(QMessageBox::Ok, &warning);
        bool stayedOpen = false;
        // Runs inside exec; rejecting a dialog that was left open ends the loop.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.accept();  // returns once the warning, if any, is answered
            stayedOpen = dialog.isVisible();
            if (stayedOpen)
                dialog.reject();
        });
        int result = dialog.exec();
        QCOMPARE(result == QDialog::Accepted, accepted);
        QCOMPARE(stayedOpen, !accepted);
        if (accepted)
            QCOMPARE(dialog.folder(), entered.trimmed());
        else
            QVERIFY(!warning.isEmpty());
    }
};

KX_QTEST_CLASS(RootFolderDialogTest);
#include "root_folder_dialog_test.moc"
