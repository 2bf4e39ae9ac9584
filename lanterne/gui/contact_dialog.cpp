/*
 * Collects a contact's name and e-mail address, and closes with OK only once CheckContact finds no
 * problem with them. The constructor builds the form with a hidden problem label. Accept fills
 * contact_ only on success, and the caller reads it after exec returns Accepted.
 */
#include "lanterne/gui/contact_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

ContactDialog::ContactDialog(QWidget* parent)
    : QDialog(parent), name_(new QLineEdit), email_(new QLineEdit), problem_(new QLabel)
{
    setWindowTitle(tr("Contact"));
    auto* form = new QFormLayout;
    form->addRow(tr("&Name"), name_);
    form->addRow(tr("&Email"), email_);
    name_->setAccessibleName(tr("Name"));
    email_->setAccessibleName(tr("Email"));
    // A longer field would be cut when the file is rewritten.
    name_->setMaxLength(static_cast<int>(kMaxContactField));
    email_->setMaxLength(static_cast<int>(kMaxContactField));
    problem_->setWordWrap(true);
    problem_->setAccessibleDescription(tr("Problem"));
    // Stays hidden until Accept has a reason to show; the SetMinimumSize constraint lets the
    // dialog grow when the label appears.
    problem_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ContactDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // At least 360 pixels wide, and only as tall as the contents need.
    resize(sizeHint().expandedTo(QSize(360, 0)));
    name_->setFocus();
}

// A contact that cannot be kept leaves the dialog open with the reason,
// and the field to correct in focus.
void ContactDialog::Accept()
{
    Contact typed = TypedContact(name_->text().toStdString(), email_->text().toStdString());
    // Field None means the contact can be kept; any field other than Name puts the focus in the
    // email box.
    if (ContactProblem problem = CheckContact(typed); problem.field != ContactProblem::Field::None) {
        problem_->setText(QString::fromStdString(problem.reason));
        problem_->show();
        (problem.field == ContactProblem::Field::Name ? name_ : email_)->setFocus();
        return;
    }
    // This is the only place contact_ is set, so contact() stays empty after Cancel or after a
    // refused attempt.
    contact_ = std::move(typed);
    accept();
}
