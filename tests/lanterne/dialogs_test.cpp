// The dialogs' behaviour, driven with QTest on the offscreen platform.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "lanterne/gui/contact_dialog.h"
#include "lanterne/gui/template_dialog.h"
#include "lanterne/lanterne_settings.h"
#include "tests/temp_profile.h"

namespace {

template <typename T>
T* Named(QWidget& dialog, const QString& name)
{
    for (T* child : dialog.findChildren<T*>()) {
        if (child->accessibleName() == name || child->property("text").toString() == name)
            return child;
    }
    return nullptr;
}

QPushButton* Button(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().remove('&') == text)
            return button;
    }
    return nullptr;
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void PasteReplacesTheSelectionAtTheCaret()
    {
        TempProfile profile;
        EMAIL_TEMPLATE emailTemplate;
        emailTemplate.body = "the old address";
        TemplateDialog dialog(emailTemplate, TemplateFilePath());
        auto* body = Named<QPlainTextEdit>(dialog, "Body");
        QTextCursor cursor = body->textCursor();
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
        EMAIL_TEMPLATE emailTemplate;
        TemplateDialog dialog(emailTemplate, TemplateFilePath());
        auto* greeting = Named<QLineEdit>(dialog, "Greeting");
        QVERIFY(greeting->isEnabled());
        Named<QCheckBox>(dialog, "Use name and greeting")->click();
        QVERIFY(!emailTemplate.useName);
        QVERIFY(!greeting->isEnabled());
        Named<QLineEdit>(dialog, "Subject")->setText("Changed");
        QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton);
        QVERIFY(!emailTemplate.useName);
        QCOMPARE(emailTemplate.subject, std::string("My Internet Address"));
        QVERIFY(!QFile::exists(QString::fromStdString(TemplateFilePath())));
    }

    void OkWritesAllFourKeysAndTheBodyReadsBackWhole()
    {
        TempProfile profile;
        QVERIFY(MakeLanterneDataDir());
        EMAIL_TEMPLATE emailTemplate;
        TemplateDialog dialog(emailTemplate, TemplateFilePath());
        Named<QCheckBox>(dialog, "Use name and greeting")->click();
        Named<QLineEdit>(dialog, "Greeting")->setText("Dear");
        QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        EMAIL_TEMPLATE loaded = LoadTemplate(TemplateFilePath());
        QVERIFY(!loaded.useName);
        QCOMPARE(loaded.greeting, std::string("Dear"));
        QCOMPARE(loaded.body, std::string(EMAIL_TEMPLATE::kDefaultBody));
        QVERIFY(profile.Read(TemplateFilePath()).find("UseName=FALSE") != std::string::npos);
    }

    void ContactDialogAcceptsOnlyValidContacts()
    {
        struct Case {
            const char* name;
            const char* email;
            bool added;
        } const cases[] = {
            {"Ann", "ann@x.org", true},
            {"", "ann@x.org", false},
            {"Ann", "", false},
            {"Ann", "ann.x.org", false},
        };
        for (const Case& c : cases) {
            ContactDialog dialog;
            Named<QLineEdit>(dialog, "Name")->setText(c.name);
            Named<QLineEdit>(dialog, "Email")->setText(c.email);
            QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton);
            QCOMPARE(dialog.contact().has_value(), c.added);
            QCOMPARE(dialog.result(), int(c.added ? QDialog::Accepted : QDialog::Rejected));
        }
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
