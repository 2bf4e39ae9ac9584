/*
 * Edits the SMTP settings and password, loaded from the settings store and password store when the
 * dialog opens, and can send a test message through the shared SmtpMailer. Typed gathers the
 * fields into SmtpSettings for both the test and Accept; the password travels separately. Test
 * results arrive through a callback and are shown under the form. Accept checks the fields, saves
 * them and closes, warning first when something could not be saved.
 */
#include "lanterne/gui/mail_server_dialog.h"

#include "desktop/fit_text.h"
#include "lanterne/lanterne_settings.h"
#include "lanterne/password_store.h"
#include "lanterne/smtp_mailer.h"
#include "lanterne/smtp_session.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace {

QLineEdit* Field(const std::string& text, const QString& name)
{
    auto* field = new QLineEdit(QString::fromStdString(text));
    field->setAccessibleName(name);
    return field;
}

}  // namespace

MailServerDialog::MailServerDialog(SmtpMailer& mailer, const SettingsStore& settings, QWidget* parent)
    : QDialog(parent),
      mailer_(mailer),
      settings_(settings),
      port_(new QSpinBox),
      security_(new QComboBox),
      test_(new QPushButton(tr("Send test message"))),
      testResult_(new QLabel)
{
    setWindowTitle(tr("Mail Server"));
    SmtpSettings smtp = LoadSmtpSettings(settings_);
    // Kept so that Accept can tell whether the password was edited; an unchanged password is not
    // stored again.
    storedPassword_ = LoadSmtpPassword();

    server_ = Field(smtp.server, tr("Server"));
    user_ = Field(smtp.user, tr("User name"));
    password_ = Field(storedPassword_, tr("Password"));
    password_->setEchoMode(QLineEdit::Password);
    from_ = Field(smtp.from, tr("Sender address"));
    port_->setRange(1, 65535);
    port_->setValue(static_cast<int>(smtp.port));
    port_->setAccessibleName(tr("Port"));
    // The item order matches SmtpSecurity's None, StartTls, Ssl, because indexes and values are
    // cast into each other.
    security_->addItems({tr("None"), QStringLiteral("STARTTLS"), QStringLiteral("SSL/TLS")});
    security_->setCurrentIndex(static_cast<int>(smtp.security));
    security_->setAccessibleName(tr("Security"));
    // Connected after the stored choice is set, so loading that choice does not rewrite the stored
    // port.
    connect(security_, &QComboBox::currentIndexChanged, this, &MailServerDialog::SecurityChanged);

    auto* form = new QFormLayout;
    form->addRow(tr("Server"), server_);
    form->addRow(tr("Port"), port_);
    form->addRow(tr("Security"), security_);
    form->addRow(tr("User name"), user_);
    form->addRow(tr("Password"), password_);
    form->addRow(tr("Sender address"), from_);
    // The result has the dialog's whole width, and as many lines as it takes.
    testResult_->setWordWrap(true);
    testResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testResult_->setAccessibleDescription(tr("Test result"));
    testResult_->hide();
    form->addRow(test_);
    form->addRow(testResult_);
    // Not auto-default, so pressing Enter in a field does not send a test message.
    test_->setAutoDefault(false);
    connect(test_, &QPushButton::clicked, this, &MailServerDialog::SendTest);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &MailServerDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

SmtpSettings MailServerDialog::Typed() const
{
    SmtpSettings smtp;
    smtp.server = server_->text().trimmed().toStdString();
    smtp.port = static_cast<uint32_t>(port_->value());
    smtp.security = static_cast<SmtpSecurity>(security_->currentIndex());
    // The user name is kept as typed, while server and sender are trimmed.
    smtp.user = user_->text().toStdString();
    smtp.from = from_->text().trimmed().toStdString();
    return smtp;
}

// The port follows the security while it still holds the usual port of
// the previous choice.
void MailServerDialog::SecurityChanged(int index)
{
    const SmtpSecurity all[] = {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Ssl};
    // Only a port equal to one of the usual ports counts as untouched. For example, the STARTTLS
    // default becomes the SSL/TLS default when SSL/TLS is picked, while any other port is left as
    // typed.
    for (SmtpSecurity security : all) {
        if (static_cast<uint32_t>(port_->value()) == DefaultSmtpPort(security)) {
            port_->setValue(static_cast<int>(DefaultSmtpPort(static_cast<SmtpSecurity>(index))));
            return;
        }
    }
}

void MailServerDialog::SendTest()
{
    SmtpSettings smtp = Typed();
    if (std::string problem = SmtpSettingsProblem(smtp); !problem.empty()) {
        ShowTestResult(QString::fromStdString(problem));
        return;
    }
    // Disabled until the result comes back, so this dialog runs one test at a time.
    test_->setEnabled(false);
    ShowTestResult(tr("Sending..."));
    OutgoingMail mail{smtp.from, "Lanterne test message",
                      "This message shows that Lanterne can send mail through " + smtp.server + "."};
    // The dialog may be closed before the mailer answers; the QPointer is then null and the result
    // is dropped.
    QPointer<MailServerDialog> dialog(this);
    mailer_.SendWith(smtp, password_->text().toStdString(), mail, [dialog](const SendResult& result) {
        if (!dialog)
            return;
        dialog->test_->setEnabled(true);
        dialog->ShowTestResult(QString::fromStdString(TestResultText(result)));
    });
}

void MailServerDialog::ShowTestResult(const QString& text)
{
    testResult_->setText(text);
    testResult_->show();
    KeepTextWhole(*this);
}

void MailServerDialog::Accept()
{
    SmtpSettings smtp = Typed();
    if (std::string problem = SmtpSettingsProblem(smtp); !problem.empty()) {
        QMessageBox::warning(this, tr("Message"), QString::fromStdString(problem));
        return;
    }
    bool saved = SaveSmtpSettings(settings_, smtp);
    std::string password = password_->text().toStdString();
    // The password is stored only when it changed, and an empty one that ends up stored nowhere
    // does not count as a failure.
    if (password != storedPassword_ && StoreSmtpPassword(password) == PasswordPlace::Nowhere && !password.empty())
        saved = false;
    if (!saved)
        QMessageBox::warning(this, tr("Message"), tr("The mail server settings could not all be saved."));
    // Closes even after the warning; whatever was saved stays saved.
    accept();
}
