/*
 * Builds a modal form for one new share: a name field, a folder field that is typed or filled by a
 * folder picker, and a password checkbox. OK passes the typed name and folder to
 * ShareList::InputProblem. Only when that returns nothing does the dialog close as accepted.
 * Otherwise the problem text is shown and the form stays open. After exec() returns Accepted, the
 * caller reads name(), folder() and isProtected().
 */
#include "shell/window/dialogs/share_folder_dialog.h"

#include "site/shares.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

ShareFolderDialog::ShareFolderDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Share Folder"));
    name_ = new QLineEdit;
    folder_ = new QLineEdit;
    // Wide enough for about 40 average characters of a path.
    folder_->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    auto* nameLabel = new QLabel(tr("Share Name:"));
    nameLabel->setBuddy(name_);
    auto* folderLabel = new QLabel(tr("Folder:"));
    folderLabel->setBuddy(folder_);
    auto* browse = new QPushButton(tr("&Browse"));
    // Not auto-default, so a focused Browse button does not take the Enter key away from OK.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &ShareFolderDialog::PickFolder);
    protected_ = new QCheckBox(tr("Password Protected"));

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(name_, 0, 1);
    fields->addWidget(folderLabel, 1, 0);
    fields->addWidget(folder_, 1, 1);
    fields->addWidget(browse, 1, 2);
    fields->addWidget(protected_, 2, 1);
    // Only the field column stretches, so the labels and Browse keep their natural width.
    fields->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShareFolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ShareFolderDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

QString ShareFolderDialog::name() const
{
    return name_->text();
}
QString ShareFolderDialog::folder() const
{
    return folder_->text();
}
bool ShareFolderDialog::isProtected() const
{
    return protected_->isChecked();
}

void ShareFolderDialog::accept()
{
    // Returns nothing when the pair may be shared, and otherwise the message to show.
    const std::optional<std::string> problem = ShareList::InputProblem(name().toStdString(), folder().toStdString());
    if (!problem) {
        QDialog::accept();
        return;
    }
    QMessageBox::warning(this, tr("Error"), QString::fromStdString(*problem));
    // The typed text is kept and the dialog stays open, so the owner can correct it and press OK
    // again.
    name_->setFocus();
}

void ShareFolderDialog::PickFolder()
{
    // The picker opens at whatever folder is already typed.
    const QString picked = QFileDialog::getExistingDirectory(this, tr("Folder"), folder());
    // An empty result means the picker was cancelled, so the field keeps its text.
    if (!picked.isEmpty())
        folder_->setText(picked);
}
