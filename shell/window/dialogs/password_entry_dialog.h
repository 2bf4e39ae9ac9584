// The entry dialog of the password database: a name and a password, for a
// new account ("Add Entry") or a new password for a listed one ("Edit
// Entry", the name shown but fixed). The password is never shown. OK with
// an empty field keeps the dialog open without a word; a name the password
// file cannot hold is refused with a message.
#pragma once

#include "shell/window/dialogs/password_entry_checks.h"

#include <QDialog>

#include <string>

class QLineEdit;

class PasswordEntryDialog : public QDialog {
    Q_OBJECT
public:
    PasswordEntryDialog(EntryMode mode, const QString& name, QWidget* parent = nullptr);

    // The fields as accepted: trimmed, UTF-8.
    std::string name() const;
    std::string password() const;

    void accept() override;

private:
    EntryMode mode_;
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
};
