/*
 * An entry dialog whose accept runs CheckEntry on the trimmed fields and then closes, moves the
 * focus, or warns and moves the focus; name() and password() give the caller the same trimmed text
 * after OK.
 */
#include "shell/window/dialogs/password_entry_dialog.h"

#include "desktop/qt_text.h"
#include "site/password_db.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

std::string Trimmed(const QLineEdit* field)
{
    // The check and the caller both see the text trimmed of blanks, tabs, CR and LF at its ends,
    // so a field of only blanks counts as empty.
    return TrimEntryField(field->text().toStdString());
}

}  // namespace

PasswordEntryDialog::PasswordEntryDialog(EntryMode mode, const QString& name, QWidget* parent)
    : QDialog(parent), mode_(mode)
{
    setWindowTitle(mode == EntryMode::Add ? tr("Add Entry") : tr("Edit Entry"));
    name_ = new QLineEdit(name);
    name_->setReadOnly(mode == EntryMode::Edit);
    // A longer name would be cut when stored, onto another account's.
    name_->setMaxLength(int(kMaxUserNameChars));
    // Wide enough for about 32 average characters of the dialog's font.
    name_->setMinimumWidth(fontMetrics().averageCharWidth() * 32);
    password_ = new QLineEdit;
    password_->setEchoMode(QLineEdit::Password);

    auto* nameLabel = new QLabel(tr("Name"));
    nameLabel->setBuddy(name_);
    auto* passwordLabel = new QLabel(tr("Password"));
    passwordLabel->setBuddy(password_);
    auto* fields = new QFormLayout;
    fields->addRow(nameLabel, name_);
    fields->addRow(passwordLabel, password_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &PasswordEntryDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PasswordEntryDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);

    (mode == EntryMode::Edit ? password_ : name_)->setFocus();
}

std::string PasswordEntryDialog::name() const
{
    return Trimmed(name_);
}

std::string PasswordEntryDialog::password() const
{
    return Trimmed(password_);
}

void PasswordEntryDialog::accept()
{
    EntryCheck check = CheckEntry(name(), password(), mode_);
    switch (check.verdict) {
    case EntryVerdict::Accept:
        QDialog::accept();
        break;
    case EntryVerdict::FocusName:
        name_->setFocus();
        break;
    case EntryVerdict::FocusPassword:
        password_->setFocus();
        break;
    case EntryVerdict::RefuseName:
    case EntryVerdict::RefusePassword:
        // The reason comes from the account rules as a string view and becomes the warning's text.
        QMessageBox::warning(this, windowTitle(), FromView(check.reason));
        (check.verdict == EntryVerdict::RefuseName ? name_ : password_)->setFocus();
        break;
    }
}
