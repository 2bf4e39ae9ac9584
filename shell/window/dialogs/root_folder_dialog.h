// The "HTTP Root Folder" dialog of the first run: the site's folder could
// not be prepared; the person enters another one or picks it.
#pragma once

#include <QDialog>

class QLineEdit;

class RootFolderDialog : public QDialog {
    Q_OBJECT
public:
    RootFolderDialog(const QString& current, QWidget* parent = nullptr);

    // The folder entered, surrounding blanks removed.
    QString folder() const;

    void accept() override;

private:
    void PickFolder();

    QLineEdit* folder_;
};
