/*
 * Asks for the site's root folder in a line edit, filled from the current value or from a folder
 * picker; accept refuses text that RootFolderProblem objects to with a warning and leaves the
 * dialog open, and folder() gives the accepted text trimmed.
 */
#include "shell/window/dialogs/root_folder_dialog.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"
#include "shell/window/dialogs/root_folder_check.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

RootFolderDialog::RootFolderDialog(const QString& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("HTTP Root Folder"));
    auto* question = new QLabel(FromView(kRootFolderQuestion));
    question->setWordWrap(true);
    folder_ = new QLineEdit(current);
    folder_->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    question->setBuddy(folder_);
    auto* browse = new QPushButton(tr("&Browse..."));
    connect(browse, &QPushButton::clicked, this, &RootFolderDialog::PickFolder);

    auto* row = new QHBoxLayout;
    row->addWidget(folder_, 1);
    row->addWidget(browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &RootFolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &RootFolderDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString RootFolderDialog::folder() const
{
    return folder_->text().trimmed();
}

void RootFolderDialog::accept()
{
    // The untrimmed text is checked; the check itself skips leading blanks and tabs.
    std::string problem = RootFolderProblem(folder_->text().toStdString());
    if (!problem.empty()) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(problem));
        folder_->setFocus();
        return;
    }
    QDialog::accept();
}

void RootFolderDialog::PickFolder()
{
    // The picker opens at the folder entered so far.
    QString picked = QFileDialog::getExistingDirectory(this, tr("HTTP Root Folder"), folder());
    // An empty result means the picker was cancelled, so the entered text stays.
    if (!picked.isEmpty())
        folder_->setText(picked);
}
