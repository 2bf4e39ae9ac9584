#include "lanterne/gui/contact_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

ContactDialog::ContactDialog(QWidget* parent) : QDialog(parent), name_(new QLineEdit), email_(new QLineEdit)
{
    setWindowTitle("Contact");
    auto* form = new QFormLayout;
    form->addRow("Name", name_);
    form->addRow("Email", email_);
    name_->setAccessibleName("Name");
    email_->setAccessibleName("Email");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ContactDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    name_->setFocus();
}

// An invalid contact ends the dialog as Cancel: nothing is added.
void ContactDialog::Accept()
{
    Contact typed{name_->text().toStdString(), email_->text().toStdString()};
    if (!IsValidContact(typed)) {
        reject();
        return;
    }
    contact_ = std::move(typed);
    accept();
}
