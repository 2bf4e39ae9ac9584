/*
 * A modal dialog that asks for the HTTP root folder. It has a wrapped question, an editable path
 * with a Browse button, and OK and Cancel. OK passes the typed path to RootFolderProblem and keeps
 * the dialog open with a warning until that reports no problem. After that, folder() gives the
 * entry with its surrounding spaces trimmed.
 */
#include "shell/root_folder_dialog.h"

#include "desktop/qt_text.h"
#include "server/core/operator_interface.h"
#include "shell/root_folder_check.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

CBadRootDlg::CBadRootDlg(const QString& current, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("HTTP Root Folder"));
    auto* question = new QLabel(FromView(kRootFolderQuestion));
    question->setWordWrap(true);
    folder_ = new QLineEdit(current);
    // Sized to about 48 average characters, so a typical path shows without scrolling.
    folder_->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    question->setBuddy(folder_);
    auto* browse = new QPushButton(tr("&Browse..."));
    connect(browse, &QPushButton::clicked, this, &CBadRootDlg::PickFolder);

    auto* row = new QHBoxLayout;
    row->addWidget(folder_, 1);
    row->addWidget(browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBadRootDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBadRootDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString CBadRootDlg::folder() const
{
    return folder_->text().trimmed();
}

void CBadRootDlg::accept()
{
    // An empty result means the folder passes. Any other text is the warning shown, and focus goes
    // back to the box so the person can correct it.
    std::string problem = RootFolderProblem(folder_->text().toStdString());
    if (!problem.empty()) {
        QMessageBox::warning(this, windowTitle(), QString::fromStdString(problem));
        folder_->setFocus();
        return;
    }
    QDialog::accept();
}

void CBadRootDlg::PickFolder()
{
    // The browser opens at the trimmed current entry. A cancelled browse returns an empty string,
    // which leaves the box unchanged.
    QString picked = QFileDialog::getExistingDirectory(this, tr("HTTP Root Folder"), folder());
    if (!picked.isEmpty())
        folder_->setText(picked);
}
