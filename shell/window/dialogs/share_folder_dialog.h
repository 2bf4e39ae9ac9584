// The "Share Folder" dialog: a name, a folder and whether the share asks
// for a password. OK stays open, with the first problem shown, until the
// name and the folder can be shared; whether they clash with the shares
// already listed is the caller's question.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

class ShareFolderDialog : public QDialog {
    Q_OBJECT
public:
    explicit ShareFolderDialog(QWidget* parent = nullptr);

    QString name() const;
    QString folder() const;
    bool isProtected() const;

    void accept() override;

private:
    void PickFolder();

    QLineEdit* name_ = nullptr;
    QLineEdit* folder_ = nullptr;
    QCheckBox* protected_ = nullptr;
};
