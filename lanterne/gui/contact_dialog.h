// "Contact": a name and an e-mail address for the list.
#pragma once

#include <QDialog>
#include <optional>

#include "lanterne/contacts.h"

class QLineEdit;

class ContactDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContactDialog(QWidget* parent = nullptr);
    // The contact typed, when OK was pressed and it is valid.
    std::optional<Contact> contact() const { return contact_; }

private:
    void Accept();

    QLineEdit* name_;
    QLineEdit* email_;
    std::optional<Contact> contact_;
};
