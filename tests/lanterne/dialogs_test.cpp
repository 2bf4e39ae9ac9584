// The dialogs' behaviour, driven with QTest on the offscreen platform.
#include "lanterne/gui/contact_dialog.h"
#include "lanterne/gui/mail_server_dialog.h"
#include "lanterne/gui/main_window.h"
#include "lanterne/gui/template_dialog.h"
#include "lanterne/lanterne_settings.h"
#include "lanterne/smtp_mailer.h"
#include "support/autostart.h"
#include "support/file_store.h"
#include "tests/shell/window/gui_test_support.h"
#include "tests/shell/window/modal_helpers.h"
#include "tests/temp_profile.h"
#include "tests/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// Returns the first child of type T whose accessible name or "text" property equals name; the
// "text" property lets a checkbox be found by its label. Returns nullptr when nothing matches.
template <typename T>
T* ByName(QWidget& dialog, const QString& name)
{
    for (T* child : dialog.findChildren<T*>()) {
        if (child->accessibleName() == name || child->property("text").toString() == name)
            return child;
    }
    return nullptr;
}

// Finds a child by accessible description, for labels such as the result and status lines, whose
// text changes.
template <typename T>
T* Described(QWidget& dialog, const QString& description)
{
    for (T* child : dialog.findChildren<T*>()) {
        if (child->accessibleDescription() == description)
            return child;
    }
    return nullptr;
}

// Compares button text with "&" removed, because mnemonic markers are part of the label: "&OK"
// matches "OK".
QPushButton* Button(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().remove('&') == text)
            return button;
    }
    return nullptr;
}

}  // namespace

// QTEST_MAIN runs each private slot as a test. Each slot makes its own TempProfile, so the files
// it reads and writes live in a temporary home.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void PasteReplacesTheSelectionAtTheCaret()
    {
        TempProfile profile;
        EmailTemplate emailTemplate;
        emailTemplate.body = "the old address";
        TemplateDialog dialog(emailTemplate, TemplateFilePath());
        auto* body = ByName<QPlainTextEdit>(dialog, "Body");
        QTextCursor cursor = body->textCursor();
        // Positions 4 to 7 with KeepAnchor select "old". Paste Date replaces the selection and
        // leaves the caret after DATE, so the next paste lands directly behind it.
        cursor.setPosition(4);
        cursor.setPosition(7, QTextCursor::KeepAnchor);  // "old"
        body->setTextCursor(cursor);
        QTest::mouseClick(Button(dialog, "Paste Date"), Qt::LeftButton);
        QCOMPARE(body->toPlainText(), QString("the DATE address"));
        QTest::mouseClick(Button(dialog, "Paste New Address"), Qt::LeftButton);
        QCOMPARE(body->toPlainText(), QString("the DATENEW_ADDRESS address"));
    }

    void UseNameActsAtOnceAndCancelCopiesNoBox()
    {
        TempProfile profile;
        EmailTemplate emailTemplate;
        TemplateDialog dialog(emailTemplate, TemplateFilePath());
        auto* greeting = ByName<QLineEdit>(dialog, "Greeting");
        QVERIFY(greeting->isEnabled());
        // The checkbox updates emailTemplate.useName at once, before OK, and disables Greeting.
        // Cancel keeps that change but drops the edited subject, and writes no template file.
        ByName<QCheckBox>(dialog, "Use name and greeting")->click();
        QVERIFY(!emailTemplate.useName);
        QVERIFY(!greeting->isEnabled());
        ByName<QLineEdit>(dialog, "Subject")->setText("Changed");
        QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
        QVERIFY(!emailTemplate.useName);
        QCOMPARE(emailTemplate.subject, std::string("My Internet Address"));
        QVERIFY(!QFile::exists(QString::fromStdString(TemplateFilePath())));
    }

    void OkWritesAllFourKeysAndTheBodyReadsBackWhole()
    {
        TempProfile profile;
        // The data folder must exist before OK, or the template file has nowhere to be written.
        QVERIFY(MakeLanterneDataDir());
        EmailTemplate emailTemplate;
        TemplateDialog dialog(emailTemplate, TemplateFilePath());
        ByName<QCheckBox>(dialog, "Use name and greeting")->click();
        ByName<QLineEdit>(dialog, "Greeting")->setText("Dear");
        QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        EmailTemplate loaded = LoadTemplate(TemplateFilePath());
        QVERIFY(!loaded.useName);
        QCOMPARE(loaded.greeting, std::string("Dear"));
        QCOMPARE(loaded.body, std::string(EmailTemplate::kDefaultBody));
        // The saved file spells the flag as UseName=FALSE, and the untouched body reads back as
        // the default.
        QVERIFY(profile.Read(TemplateFilePath()).find("UseName=FALSE") != std::string::npos);
    }

    // A refused connection's answer is long (curl's reason, the address and
    // port): it shows whole, under the button, worded as what happened.
    void MailServerTestResultShowsWhole()
    {
        TempProfile profile;
        QVERIFY(MakeLanterneDataDir());
        SettingsStore settings = LanterneSettings();
        // The port is free on loopback, so nothing answers there and the test message cannot be
        // sent.
        SaveSmtpSettings(settings,
                         {"127.0.0.1", testing_support::FreeLoopbackPort(), SmtpSecurity::None, "", "owner@home.test"});
        // The mailer's completion is queued onto the application's event loop. The QTRY waits
        // below spin that loop, which is what lets the result reach the dialog.
        SmtpMailer mailer([](std::function<void()> finish) {
            QMetaObject::invokeMethod(qApp, std::move(finish), Qt::QueuedConnection);
        });
        MailServerDialog dialog(mailer, settings);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The size is taken before the test send: afterwards the height must grow while the width
        // stays the same.
        const QSize before = dialog.size();
        QTest::mouseClick(Button(dialog, "Send test message"), Qt::LeftButton);
        QLabel* result = Described<QLabel>(dialog, "Test result");
        QTRY_VERIFY_WITH_TIMEOUT(result->text().startsWith("Not sent: "), 30000);
        QVERIFY2(!result->text().contains("Failed: Failed"), qPrintable(result->text()));
        // The answer must need more than one line at this width, otherwise the growth check proves
        // nothing.
        QVERIFY2(result->heightForWidth(result->width()) > result->fontMetrics().height(),
                 "the answer takes more than a line at this width");
        QTRY_VERIFY(result->height() >= result->heightForWidth(result->width()));
        QVERIFY(dialog.rect().contains(result->geometry()));
        QVERIFY(dialog.height() > before.height());
        QCOMPARE(dialog.width(), before.width());
        SaveScreenshot(dialog, "mail_server_test_failed");
    }

    // A mailing that fails shows a long status under the list; the window
    // grows for it rather than squeezing the buttons beside the list. The
    // notice sent by hand is asked for with its count in words, and its
    // status does not speak of a new address.
    void AFailedSendKeepsEveryButtonWhole()
    {
        TempProfile profile;
        QVERIFY(MakeLanterneDataDir());
        SettingsStore settings = LanterneSettings();
        // This address is passed as both old and new in the notice sent by hand, so the question
        // and the status both name 10.1.2.5.
        settings.PutEntry("MonitoredAddress", "10.1.2.5");
        SaveSmtpSettings(settings,
                         {"127.0.0.1", testing_support::FreeLoopbackPort(), SmtpSecurity::None, "", "owner@home.test"});
        profile.Write(ContactsFilePath(), "Ann,ann@example.org\r\n");
        MainWindow window(settings);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPushButton* exit = Button(window, "Exit");
        const int buttonHeight = exit->height();
        QString question;
        // The answer is set up before the click, because the confirmation box opens during it. The
        // box's text is saved in question for the comparison below.
        AnswerNextMessageBox(QMessageBox::Yes, &question, 10000);
        Button(window, "Email Contacts")->click();
        QCOMPARE(question, QString("Send the notice for 10.1.2.5 to 1 contact now?"));
        QLabel* status = Described<QLabel>(window, "Mail status");
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("could not mail"), 30000);
        QVERIFY2(status->text().startsWith("Address 10.1.2.5: mailed 0 of 1 contact;"), qPrintable(status->text()));
        QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
        // Every button must stay at least as tall as Exit was before the long status appeared.
        for (QPushButton* button : window.findChildren<QPushButton*>())
            QVERIFY2(button->height() >= buttonHeight, qPrintable(button->text()));
        QVERIFY(window.centralWidget()->rect().contains(exit->geometry()));
        SaveScreenshot(window, "main_window_send_failed");
    }

    // The settings file may be edited by hand: damaged column widths fall
    // back to the defaults. The start-at-login box writes an entry that
    // starts Lanterne in the tray on this profile.
    void DamagedWidthsFallBackAndTheLoginEntryKeepsTheProfile()
    {
        TempProfile profile;
        QVERIFY(MakeLanterneDataDir());
        SettingsStore settings = LanterneSettings();
        settings.PutEntry("MonitoredAddress", "10.1.2.5");
        // Values that are out of range for column widths, written as they might be when the file
        // is edited by hand.
        settings.PutEntry("Name", uint32_t{0xFFFFFFFF});
        settings.PutEntry("Email", uint32_t{3});
        ::setenv("XDG_CONFIG_HOME", (profile.home + "/config").c_str(), 1);
        {
            // The window lives in this block so it is destroyed before XDG_CONFIG_HOME is unset.
            MainWindow window(settings);
            auto* list = window.findChild<QTreeView*>();
            QCOMPARE(list->columnWidth(0), 70);
            QCOMPARE(list->columnWidth(1), 225);
            // The first QCheckBox found is taken as the start-at-login box; it starts unchecked in
            // a fresh profile.
            auto* startup = window.findChild<QCheckBox*>();
            QVERIFY(startup && !startup->isChecked());
            startup->click();
            QVERIFY(startup->isChecked());
            // The entry is written under XDG_CONFIG_HOME/autostart. Its Exec line sets KX_HOME
            // through env, so a start at login uses this profile, then runs this binary with
            // --minimized.
            const std::string text = ReadWholeFile(profile.home + "/config/autostart/lanterne.desktop").text;
            const std::string exec =
                "\nExec=/usr/bin/env KX_HOME=" + profile.home + " " +
                DesktopExecValue({QCoreApplication::applicationFilePath().toStdString(), "--minimized"}) + "\n";
            QVERIFY2(text.find(exec) != std::string::npos, text.c_str());
        }
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // An invalid contact keeps the dialog open with the reason in it and the
    // field to correct in focus; nothing is added until it is put right.
    void ContactDialogSaysWhyAContactCannotBeAdded()
    {
        // An empty reason means the contact is accepted; focus names the field that should hold
        // focus after a refusal.
        struct Case {
            const char* name;
            const char* email;
            const char* reason;  // empty: added
            const char* focus;
        } const cases[] = {
            {"", "ann@x.org", "Type the contact's name.", "Name"},
            {"Ann", "", "Type the contact's e-mail address.", "Email"},
            {"Ann", "ann.x.org", "The e-mail address needs an \"@\", as in friend@example.org.", "Email"},
            {"Ann", "ann@x.org, bob@x.org",
             "An e-mail address holds no comma: add each address as a contact of its own.", "Email"},
            {"  Smith, John ", " john@x.org ", "", ""},
        };
        for (const Case& c : cases) {
            // Each case gets a new dialog, so no error text carries over from the case before.
            ContactDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            ByName<QLineEdit>(dialog, "Name")->setText(c.name);
            ByName<QLineEdit>(dialog, "Email")->setText(c.email);
            QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
            QLabel* problem = Described<QLabel>(dialog, "Problem");
            if (*c.reason) {
                QVERIFY(dialog.isVisible());
                QVERIFY(!dialog.contact());
                QVERIFY(problem->isVisible());
                QCOMPARE(problem->text(), QString(c.reason));
                // After a refusal, focus is on the field to correct.
                QCOMPARE(QApplication::focusWidget(), ByName<QLineEdit>(dialog, c.focus));
                SaveScreenshot(dialog, "contact_dialog_refused");  // the last refusal stays
            } else {
                QVERIFY(!dialog.isVisible());
                QCOMPARE(dialog.result(), int(QDialog::Accepted));
                // The accepted contact has both parts trimmed, while the comma inside the name is
                // kept.
                QCOMPARE(*dialog.contact(), (Contact{"Smith, John", "john@x.org"}));
            }
        }
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include supplies the Q_OBJECT
// code for a class defined in a .cpp file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
