// The contact list as the main window's table shows it: "Name" and "Email".
#pragma once

#include <QAbstractTableModel>

#include "lanterne/contacts.h"

class ContactsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, EmailColumn, ColumnCount };

    explicit ContactsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const ContactList& contacts() const { return contacts_; }
    void Reset(ContactList contacts);
    void AddAtTop(Contact contact);
    void Remove(int row);

private:
    ContactList contacts_;
};
