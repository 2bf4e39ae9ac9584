// The contact book as the main window's table shows it: "Name" and "Email".
// The book keeps the list and its file in step; the model passes each
// change on to the views as it happens.
#pragma once

#include "desktop/stored_column_width.h"
#include "lanterne/contact_book.h"

#include <QAbstractTableModel>

class ContactsModel : public QAbstractTableModel, private ContactBookObserver {
    Q_OBJECT
public:
    enum Column { kNameColumn, kEmailColumn, kColumnCount };
    // The header's titles, which also name the widths' values; the address
    // column fills what the name leaves.
    static constexpr StoredColumn kColumns[kColumnCount] = {{"Name", 70}, {"Email", 0}};

    explicit ContactsModel(ContactBook& book, QObject* parent = nullptr);
    ~ContactsModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void BeginInsertTop() override;
    void EndInsert() override;
    void BeginRemove(size_t row) override;
    void EndRemove() override;
    void BeginReset() override;
    void EndReset() override;

    ContactBook& book_;
};
