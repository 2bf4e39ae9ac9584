// "Contact": a name and an e-mail address for the list.
#pragma once

#include "lanterne/contacts.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;

class ContactDialog : public QDialog {
    Q_OBJECT
public:
    explicit ContactDialog(QWidget* parent = nullptr);
    // The contact typed, trimmed, once OK was pressed with a valid one.
    std::optional<Contact> contact() const { return contact_; }

private:
    void Accept();

    QLineEdit* name_;
    QLineEdit* email_;
    QLabel* problem_;
    std::optional<Contact> contact_;
};
